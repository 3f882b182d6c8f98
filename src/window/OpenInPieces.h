#pragma once

#include <QEventLoop>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QPlainTextEdit;
class QProgressDialog;
class QTextDocument;
class QWidget;

namespace quillory {

// Opening a big file without freezing the window: the reading runs on a thread of its own, the
// long texts go into their boxes a piece at a time with the window repainting in between, and a
// progress dialog with Cancel shows once the open has taken longer than half a second. Cancel
// leaves the form exactly as it was.
class OpenInPieces {
 public:
  // The progress dialog, when it comes, stands over `window`.
  explicit OpenInPieces(QWidget* window);
  ~OpenInPieces();
  OpenInPieces(const OpenInPieces&) = delete;
  OpenInPieces& operator=(const OpenInPieces&) = delete;

  // After this long the progress dialog shows; a test may shorten it.
  static int& ProgressAfterMs();
  // Characters put into a box at a time: each piece takes a few tens of milliseconds.
  static constexpr int kPieceCharacters = 32 * 1024;

  // Runs `read` on a thread of its own, the window's events going on meanwhile. False when the
  // user cancelled first: whatever `read` gives then is dropped, and `read` must own what it
  // touches.
  bool Read(std::function<void()> read);

  // Puts `text` into `box` a piece at a time, in a new document; the box's old one is kept until
  // Commit or Rollback. Boxes whose text is short take it in one step. False when the user
  // cancelled; the boxes already filled then stay so until Rollback.
  bool Fill(QPlainTextEdit* box, const QString& text);
  // The new texts stay; the old documents go.
  void Commit();
  // Every box filled gets its old document back, exactly as it was (its text, its cursor, its
  // undo history).
  void Rollback();

 private:
  // Shows the progress once the open has run past ProgressAfterMs; false once cancelled.
  bool KeepGoing();
  QEventLoop::ProcessEventsFlags InputWhileWaiting() const;

  struct Replaced {
    QPointer<QPlainTextEdit> box;
    QTextDocument* old;
  };
  QWidget* window_;
  std::unique_ptr<QProgressDialog> progress_;
  qint64 startedMs_;
  bool cancelled_ = false;
  QList<Replaced> replaced_;
};

}  // namespace quillory
