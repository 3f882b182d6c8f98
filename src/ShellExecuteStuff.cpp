#include "ShellExecuteStuff.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QWidget>

#ifdef _WIN32
#include <shellapi.h>
#include <windows.h>
#else
#include <QProcess>
#include <QStringList>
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

}  // namespace

QString ProgramFolder() { return QCoreApplication::applicationDirPath(); }

void OpenWithShell(const QString& target, QWidget* owner) {
  const QString shellTarget = ShellTarget(target);
#ifdef _WIN32
  const HWND window = owner ? reinterpret_cast<HWND>(owner->window()->winId()) : nullptr;
  const QString folder = QDir::toNativeSeparators(ProgramFolder());
  ShellExecuteW(window, nullptr, reinterpret_cast<const wchar_t*>(shellTarget.utf16()), nullptr,
                reinterpret_cast<const wchar_t*>(folder.utf16()), SW_SHOWNORMAL);
#else
  // The desktop's opener asks nothing of its own, so the owner has no part here.
  Q_UNUSED(owner);
#ifdef __APPLE__
  const QString opener = QStringLiteral("open");
#else
  const QString opener = QStringLiteral("xdg-open");
#endif
  // Started directly, never through a shell, with the target as its one argument.
  QProcess::startDetached(opener, {shellTarget}, ProgramFolder());
#endif
}

}  // namespace quillory
