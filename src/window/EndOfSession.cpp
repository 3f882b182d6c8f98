/*
 * Turns termination signals into an ordinary quit of the Qt event loop. The handler writes one
 * byte to a socket pair whose other end a notifier watches, so quitting runs outside the handler.
 * On Windows the function does nothing.
 */
#include "EndOfSession.h"

#include <QCoreApplication>

#ifndef _WIN32
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>
#endif

namespace quillory {

#ifndef _WIN32

namespace {

// The handler may only write to a descriptor: the event loop reads it and quits.
int signalWrite = -1;

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(signalWrite, &byte, 1);
}

}  // namespace

void QuitOnEndOfSession() {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
  // Set before the handlers are installed, so that none runs with -1.
  signalWrite = pair[1];
  auto* notifier =
      new QSocketNotifier(pair[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, [notifier] {
    // The byte stays unread, so an enabled notifier would keep firing.
    notifier->setEnabled(false);
    QCoreApplication::quit();
  });
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(signal, &action, nullptr);
}

#else

void QuitOnEndOfSession() {}

#endif

}  // namespace quillory
