/*
 * Keeps a window's form as a draft on disk, guarded by a lock file, and gives back the newest
 * draft that nobody holds. path_ and lock_ change together: both are set when a draft is claimed
 * or taken, and both are cleared by Release. The first Write claims a new name and later ones
 * reuse it; after TakeNewest, they go over the draft it took. Letting go of a draft leaves its
 * files in place; only Remove deletes them.
 */
#include "FormDraft.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLockFile>
#include <QStandardPaths>
#include <algorithm>
#include <utility>

#include "LocalDate.h"
#include "MapTextFile.h"
#include "ReadMapTextFile.h"

namespace quillory {

namespace {

const QString kDraftSuffix = QStringLiteral(".txt");

// Cuts by length without looking, so the name must end in the draft suffix: "draft-1.txt" gives
// "draft-1", and from that come "draft-1.json" and "draft-1.lock".
QString Base(const QString& draft) { return draft.chopped(kDraftSuffix.size()); }
QString StateFileOf(const QString& draft) { return Base(draft) + QStringLiteral(".json"); }
QString LockFileOf(const QString& draft) { return Base(draft) + QStringLiteral(".lock"); }

// A lock stays while its window runs, however long: only a lock whose process has ended is stale.
std::unique_ptr<QLockFile> LockFor(const QString& draft) {
  auto lock = std::make_unique<QLockFile>(LockFileOf(draft));
  lock->setStaleLockTime(0);
  return lock;
}

// A missing or malformed state file gives an empty object, so the form's text can still be
// restored without it.
QJsonObject ReadState(const QString& draft) {
  QFile file(StateFileOf(draft));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

// Moves the draft and its state file into "unreadable" beside them. The message is `problem`
// followed by where the draft is now.
QString MoveAside(const QString& folder, const QString& draft, const QString& problem) {
  const QDir aside(QDir(folder).filePath(QStringLiteral("unreadable")));
  aside.mkpath(QStringLiteral("."));
  const QString target = aside.filePath(QFileInfo(draft).fileName());
  // A file already set aside under this name is not replaced; the draft then stays where it is.
  // The state file follows only once the draft has moved.
  const bool moved = !QFile::exists(target) && QFile::rename(draft, target);
  if (moved && QFile::exists(StateFileOf(draft)))
    QFile::rename(StateFileOf(draft), StateFileOf(target));
  return problem + QStringLiteral("\n\nThe draft was not restored. ") +
         (moved ? QStringLiteral("It was moved to \"%1\".").arg(QDir::toNativeSeparators(target))
                : QStringLiteral("It is still at \"%1\".").arg(QDir::toNativeSeparators(draft)));
}

}  // namespace

FormDraft::FormDraft(QString folder) : folder_(std::move(folder)) {}

FormDraft::~FormDraft() { Release(); }

QString FormDraft::DefaultFolder() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  QString state = qEnvironmentVariable("XDG_STATE_HOME");
  // A relative path is invalid there and is ignored, as the base directory rules say.
  if (state.isEmpty() || QDir::isRelativePath(state))
    state = QDir::homePath() + QStringLiteral("/.local/state");
  return state + QStringLiteral("/quillory/drafts");
#else
  return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
         QStringLiteral("/drafts");
#endif
}

// Tries the lock without waiting. The present draft is released only after the new lock is held,
// so a failed claim changes nothing.
bool FormDraft::Claim(const QString& path) {
  std::unique_ptr<QLockFile> lock = LockFor(path);
  if (!lock->tryLock(0)) return false;
  Release();
  path_ = path;
  lock_ = std::move(lock);
  return true;
}

void FormDraft::Release() {
  // Destroying the QLockFile unlocks it, which lets another window take the draft.
  lock_.reset();
  path_.clear();
}

std::optional<QString> FormDraft::Write(const MapInfo& info, const QJsonObject& state) {
  if (path_.isEmpty()) {
    // Drafts can hold addresses and names: only their owner reads them.
    if (!QDir().mkpath(folder_))
      return QStringLiteral("Could not make the folder \"%1\" for a draft of the form.")
          .arg(QDir::toNativeSeparators(folder_));
    QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString stem =
        QStringLiteral("draft-%1-%2")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")))
            .arg(QCoreApplication::applicationPid());
    // Tries the plain stem, then "-1" to "-100" after it, until a name is both unused and
    // lockable. A successful Claim sets path_, which ends the loop. The lock is held before the
    // first byte is written, so no other window takes a half-written draft.
    for (int n = 0; path_.isEmpty(); ++n) {
      if (n > 100)
        return QStringLiteral("Could not start a draft of the form in \"%1\".")
            .arg(QDir::toNativeSeparators(folder_));
      const QString path = QDir(folder_).filePath(
          (n == 0 ? stem : QStringLiteral("%1-%2").arg(stem).arg(n)) + kDraftSuffix);
      if (!QFile::exists(path)) Claim(path);
    }
  }
  // The text goes first: if it fails, the state file is left untouched. If only the state fails,
  // the new text is already in place and the message is still returned.
  const WriteResult text = WriteUtf8MapTextFile(path_, info, TodayText());
  if (!text.ok) return text.message;
  const QByteArray json = QJsonDocument(state).toJson();
  const WriteResult written =
      WriteFileBytes(StateFileOf(path_),
                     std::string_view(json.constData(), static_cast<std::size_t>(json.size())));
  if (!written.ok) return written.message;
  return std::nullopt;
}

// The name and the lock are kept, so the next Write makes the same files again.
void FormDraft::Remove() {
  if (path_.isEmpty()) return;
  QFile::remove(path_);
  QFile::remove(StateFileOf(path_));
}

QString FormDraft::LetGo() {
  // Must be read before Release clears path_. A draft whose file was removed also gives an empty
  // path.
  const QString kept = QFile::exists(path_) ? path_ : QString();
  Release();
  return kept;
}

std::optional<FormDraft::Kept> FormDraft::TakeNewest(QStringList* problems) {
  QFileInfoList drafts =
      QDir(folder_).entryInfoList({QStringLiteral("draft-*") + kDraftSuffix}, QDir::Files);
  // Newest first, so the first draft that can be locked and read is taken and older ones wait.
  std::sort(drafts.begin(), drafts.end(), [](const QFileInfo& a, const QFileInfo& b) {
    return a.lastModified() > b.lastModified();
  });
  for (const QFileInfo& draft : drafts) {
    const QString path = draft.absoluteFilePath();
    std::unique_ptr<QLockFile> lock = LockFor(path);
    // Another window holds it.
    if (!lock->tryLock(0)) continue;
    const FileReadResult read = ReadMapTextFile(path);
    if (!read.ok || !read.report.programLayout) {
      const QString problem =
          read.ok ? QStringLiteral("\"%1\" is not laid out as a draft of the form is.")
                        .arg(QDir::toNativeSeparators(path))
                  : read.message;
      // The lock is still held while the files move, and goes when this pass of the loop ends.
      problems->append(MoveAside(folder_, path, problem));
      continue;
    }
    // Release clears path_ and lock_, so it has to come before the new values are stored.
    Release();
    path_ = path;
    lock_ = std::move(lock);
    return Kept{read.info, ReadState(path), draft.lastModified(), path};
  }
  return std::nullopt;
}

}  // namespace quillory
