#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "MapInfo.h"

class QLockFile;

namespace quillory {

// The form as the user left it, kept in the user's state folder while it holds changes that no
// file has, so that neither Exit, the end of the session nor a crash loses it. Each window keeps a
// draft of its own: a map text file of the program's layout in UTF-8 (it reads back field for
// field, in any script), a small JSON file beside it with what the window knew of its files, and
// a lock that says a running window holds it. A draft no running window holds waits for the next
// start of the program.
class FormDraft {
 public:
  // Drafts live in `folder`, which is made when the first draft is written.
  explicit FormDraft(QString folder);
  // Lets go of the draft: its files stay for a later start.
  ~FormDraft();
  FormDraft(const FormDraft&) = delete;
  FormDraft& operator=(const FormDraft&) = delete;

  // The drafts folder in the user's state folder: $XDG_STATE_HOME/quillory/drafts (by default
  // ~/.local/state/quillory/drafts) on Linux and the other Unix desktops, the program's local
  // application data folder elsewhere.
  static QString DefaultFolder();

  // Writes `info` and `state` as this window's draft, through the same safe writer as a compile.
  // Nothing on success; otherwise the message, naming the file and the reason.
  std::optional<QString> Write(const MapInfo& info, const QJsonObject& state);
  // The form is equal to a file again: the draft's files go.
  void Remove();
  // The draft written so far stays for a later start, and the next Write starts a new one. The
  // path of the draft let go; empty when there was none.
  QString LetGo();

  struct Kept {
    MapInfo info;
    QJsonObject state;
    QDateTime saved;
    QString path;
  };
  // Takes the most recently written draft that no running window holds, and makes it this
  // window's draft. A draft that cannot be read is moved into the folder "unreadable" beside the
  // others, never deleted, and `problems` gets a line naming it.
  std::optional<Kept> TakeNewest(QStringList* problems);

  // This window's draft; empty until one is written or taken.
  const QString& Path() const { return path_; }

 private:
  bool Claim(const QString& path);
  void Release();

  QString folder_;
  QString path_;
  std::unique_ptr<QLockFile> lock_;
};

}  // namespace quillory
