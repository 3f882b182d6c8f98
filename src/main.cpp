#include <QApplication>
#include <QStringList>
#include <csignal>

#include "CommandLine.h"
#include "EndOfSession.h"
#include "FormDraft.h"
#include "NativePath.h"
#include "QuilloryConfig.h"
#include "frmMain.h"

int main(int argc, char* argv[]) {
  quillory::HoldClosedStandardStreams();
#ifdef SIGXFSZ
  // A write past the file-size limit then fails with "File too large" and is reported like any
  // other failed write, instead of ending the program and everything typed with it.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  // The command line needs no display, so it runs before anything of the window is made.
  if (quillory::WantsCommandLine(argc, argv)) return quillory::RunCommandLine(argc, argv);
  QApplication app(argc, argv);
  QGuiApplication::setDesktopFileName(QString::fromUtf16(quillory::DesktopFileName));
  quillory::QuitOnEndOfSession();
  quillory::frmMain window;
  window.KeepDraftsIn(quillory::FormDraft::DefaultFolder());
  // `quillory FILE` (or `quillory -- FILE`) opens FILE in the window; without one, the form left
  // last time comes back.
  QStringList files;
  // Every byte of a file name kept (see PathFromNative).
  for (int i = 1; i < argc; ++i) files << quillory::PathFromNative(QByteArray(argv[i]));
#ifdef _WIN32
  files = QApplication::arguments().mid(1);
#endif
  if (!files.isEmpty() && files.front() == QLatin1String("--")) files.removeFirst();
  if (!files.isEmpty())
    window.OpenWhenShown(files.front());
  else
    window.RestoreDraftWhenShown();
  window.show();
  return app.exec();
}
