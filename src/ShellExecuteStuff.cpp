#include "ShellExecuteStuff.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QWidget>

#ifdef _WIN32
#include <shellapi.h>
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QPointer>
#include <QTimer>
#include <cstring>
#include <string>

extern char** environ;
#endif

namespace quillory {

namespace {

// A web address or mail link ("https:", "mailto:" ...). Two letters at the least, so that a
// Windows drive letter stays a path.
bool HasUrlScheme(const QString& target) {
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
  return scheme.match(target).hasMatch();
}

// Addresses go as they are; a file goes as an absolute path, which can never be read as an
// option of the opener.
QString ShellTarget(const QString& target) {
  if (!QDir::isAbsolutePath(target) && HasUrlScheme(target)) return target;
  return QDir::toNativeSeparators(QFileInfo(target).absoluteFilePath());
}

// Shown beside the window, without waiting for an answer: the opener's exit arrives while the
// window goes on.
void ReportFailure(QWidget* owner, const QString& text) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    qWarning("%s", qPrintable(text));
    return;
  }
  // The title as the window's title bar shows it, the modified mark in place of "[*]".
  QString title = owner ? owner->window()->windowTitle() : QString();
  title.replace(QLatin1String("[*]"),
                owner && owner->window()->isWindowModified() ? QStringLiteral("*") : QString());
  auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, owner);
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

#ifndef _WIN32
#ifdef __APPLE__
constexpr char kOpener[] = "open";
#else
constexpr char kOpener[] = "xdg-open";
#endif

QString NothingOpenedMessage(const QString& target, int status) {
  // The opener's own exit statuses: 3 when no program is set up for the kind of file or link.
  const QString why = status == 3 ? QStringLiteral("no program is set up to open it")
                                  : QStringLiteral("it could not be opened");
  return QStringLiteral("Could not open \"%1\": %2 (%3 ended with status %4).")
      .arg(target, why, QLatin1String(kOpener))
      .arg(status);
}

// Looks at the opener's exit status now and then, so that the window never waits for it; the
// opener may run as long as the viewer it starts.
void WatchOpener(pid_t pid, const QString& target, QWidget* owner) {
  auto* timer = new QTimer(QCoreApplication::instance());
  const QPointer<QWidget> guard(owner);
  QObject::connect(timer, &QTimer::timeout, timer,
                   [timer, pid, target, guard, owned = owner != nullptr] {
                     int status = 0;
                     const pid_t ended = ::waitpid(pid, &status, WNOHANG);
                     if (ended == 0) return;
                     timer->stop();
                     timer->deleteLater();
                     if (ended != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 0) return;
                     if (owned && !guard) return;  // the window has gone, and the message with it
                     ReportFailure(guard, NothingOpenedMessage(target, WEXITSTATUS(status)));
                   });
  timer->start(100);
}
#endif

}  // namespace

QString ProgramFolder() { return QCoreApplication::applicationDirPath(); }

void OpenWithShell(const QString& target, QWidget* owner) {
  const QString shellTarget = ShellTarget(target);
#ifdef _WIN32
  const HWND window = owner ? reinterpret_cast<HWND>(owner->window()->winId()) : nullptr;
  const QString folder = QDir::toNativeSeparators(ProgramFolder());
  const auto code = reinterpret_cast<INT_PTR>(
      ShellExecuteW(window, nullptr, reinterpret_cast<const wchar_t*>(shellTarget.utf16()), nullptr,
                    reinterpret_cast<const wchar_t*>(folder.utf16()), SW_SHOWNORMAL));
  // The shell's codes up to 32 are failures: nothing found to open the target with among them.
  if (code <= 32)
    ReportFailure(owner, QStringLiteral("Could not open \"%1\": the shell could not open it "
                                        "(error %2).")
                             .arg(shellTarget)
                             .arg(code));
#else
  // Started directly, never through a shell, with the target as its one argument, in
  // ProgramFolder.
  const QByteArray folder = QFile::encodeName(ProgramFolder());
  const QByteArray argument = QFile::encodeName(shellTarget);
  std::string program = kOpener;
  char* argv[] = {program.data(), const_cast<char*>(argument.constData()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
  // The viewer gets the default signal handling back, where this program ignores the size
  // limit's signal.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int error = ::posix_spawnp(&pid, kOpener, &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    ReportFailure(owner, QStringLiteral("Could not open \"%1\": %2 could not be started: %3.")
                             .arg(shellTarget, QLatin1String(kOpener),
                                  QString::fromLocal8Bit(std::strerror(error))));
    return;
  }
  WatchOpener(pid, shellTarget, owner);
#endif
}

}  // namespace quillory
