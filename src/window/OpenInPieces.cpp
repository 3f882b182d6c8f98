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
  for (qsizetype at = 0; at < text.size(); at += kPieceCharacters) {
    qsizetype length = std::min<qsizetype>(kPieceCharacters, text.size() - at);
    // A piece never ends between the two halves of a surrogate pair or of a CR LF.
    while (at + length < text.size() &&
           (text[at + length].isLowSurrogate() ||
            (text[at + length] == QLatin1Char('\n') && text[at + length - 1] == QLatin1Char('\r'))))
      ++length;
    cursor.insertText(text.mid(at, length));
    at += length - kPieceCharacters;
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
