#include "OpenInPieces.h"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace quillory {

namespace {

qint64 NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

bool EndsALine(const QString& text, qsizetype i) {
  return text[i] == QLatin1Char('\n') ||
         (text[i] == QLatin1Char('\r') &&
          (i + 1 == text.size() || text[i + 1] != QLatin1Char('\n')));
}

// Where the piece of `text` from `at` ends: after the last line within `size` characters, so that
// each line goes in whole. A box lays out the line a piece ends in again with each piece, which
// for one long line grows with the square of its length; a line longer than `size` is a piece of
// its own.
qsizetype PieceEnd(const QString& text, qsizetype at, qsizetype size) {
  const qsizetype limit = std::min(at + size, text.size());
  if (limit == text.size()) return limit;
  for (qsizetype i = limit - 1; i >= at; --i)
    if (EndsALine(text, i)) return i + 1;
  for (qsizetype i = limit; i < text.size(); ++i)
    if (EndsALine(text, i)) return i + 1;
  return text.size();
}

}  // namespace

int& OpenInPieces::ProgressAfterMs() {
  static int ms = 500;
  return ms;
}

OpenInPieces::OpenInPieces(QWidget* window) : window_(window), startedMs_(NowMs()) {}

OpenInPieces::~OpenInPieces() { Rollback(); }

bool OpenInPieces::KeepGoing() {
  if (cancelled_) return false;
  if (!progress_ && NowMs() - startedMs_ >= ProgressAfterMs()) {
    progress_ = std::make_unique<QProgressDialog>(QStringLiteral("Opening the map text file..."),
                                                  QStringLiteral("Cancel"), 0, 0, window_);
    progress_->setObjectName(QStringLiteral("openProgress"));
    progress_->setWindowTitle(window_->windowTitle().remove(QStringLiteral("[*]")));
    progress_->setWindowModality(Qt::WindowModal);
    progress_->setMinimumDuration(0);
    progress_->setAutoReset(false);
    progress_->setAutoClose(false);
    progress_->show();
  }
  QApplication::processEvents(InputWhileWaiting());
  if (progress_ && progress_->wasCanceled()) cancelled_ = true;
  return !cancelled_;
}

bool OpenInPieces::Read(std::function<void()> read) {
  QThread* thread = QThread::create(std::move(read));
  QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  auto done = std::make_shared<bool>(false);
  QObject::connect(thread, &QThread::finished, window_, [done] { *done = true; });
  // Wakes the wait a few times a second, to look at the progress.
  QTimer tick;
  tick.start(50);
  thread->start();
  while (!*done && KeepGoing())
    QApplication::processEvents(QEventLoop::WaitForMoreEvents | InputWhileWaiting());
  return KeepGoing();
}

QEventLoop::ProcessEventsFlags OpenInPieces::InputWhileWaiting() const {
  // Until the progress shows, what the user types or clicks waits for the open to end; once it
  // shows, it keeps the form from input itself, and its Cancel must work.
  return progress_ ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
}

bool OpenInPieces::Fill(QPlainTextEdit* box, const QString& text) {
  QTextDocument* old = box->document();
  auto* fresh = new QTextDocument(box);
  fresh->setDocumentLayout(new QPlainTextDocumentLayout(fresh));
  fresh->setDefaultFont(old->defaultFont());
  fresh->setDefaultTextOption(old->defaultTextOption());
  // The old document is kept, out of sight, until the open commits or rolls back: a box deletes
  // a document of its own when it is given another.
  old->setParent(nullptr);
  box->setDocument(fresh);
  replaced_.append({box, old});
  if (text.size() <= kPieceCharacters) {
    fresh->setPlainText(text);
    return KeepGoing();
  }
  QTextCursor cursor(fresh);
  for (qsizetype at = 0; at < text.size();) {
    const qsizetype end = PieceEnd(text, at, kPieceCharacters);
    cursor.insertText(text.mid(at, end - at));
    at = end;
    if (!KeepGoing()) return false;
  }
  // Where setPlainText leaves it: at the start, with nothing to undo.
  fresh->clearUndoRedoStacks();
  box->moveCursor(QTextCursor::Start);
  return KeepGoing();
}

void OpenInPieces::Commit() {
  for (const Replaced& r : replaced_) delete r.old;
  replaced_.clear();
}

void OpenInPieces::Rollback() {
  // The last box filled first, so a box filled twice ends with its first document.
  for (auto r = replaced_.rbegin(); r != replaced_.rend(); ++r) {
    if (!r->box) continue;
    QTextDocument* fresh = r->box->document();
    r->box->setDocument(r->old);
    r->old->setParent(r->box);
    delete fresh;
  }
  replaced_.clear();
}

}  // namespace quillory
