/*
 * Turns SIGTERM and SIGINT into a Qt signal through a pipe. The handler only writes one byte to
 * the pipe's write end, which it reads from a global shared with this object. A QSocketNotifier on
 * the read end then calls OnReadable from the event loop, which drains the pipe and emits
 * terminationRequested. The destructor puts default handling back before it clears the global and
 * closes both ends.
 */
#include "platform/TerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace tessaloom {
namespace {

// Written by the handler; only async-signal-safe calls happen there.
volatile sig_atomic_t gWriteEnd = -1;

void OnSignal(int) {
    const int saved = errno;
    if (gWriteEnd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = write(gWriteEnd, &byte, 1);
    }
    errno = saved;
}

constexpr int kSignals[] = {SIGTERM, SIGINT};

} // namespace

TTerminationSignals::TTerminationSignals(QObject* parent) : QObject(parent) {
    if (pipe2(FPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    gWriteEnd = FPipe[1];
    FNotifier = new QSocketNotifier(FPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TTerminationSignals::OnReadable);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals) sigaction(signal, &action, nullptr);
}

TTerminationSignals::~TTerminationSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals) sigaction(signal, &action, nullptr);
    gWriteEnd = -1;
    delete FNotifier;
    for (const int fd : FPipe)
        if (fd >= 0) close(fd);
}

void TTerminationSignals::OnReadable() {
    char bytes[64];
    // The read end is non-blocking, so the loop stops at an empty pipe; several signals that
    // arrive before this runs give one emission.
    while (read(FPipe[0], bytes, sizeof bytes) > 0) {
    }
    emit terminationRequested();
}

} // namespace tessaloom
