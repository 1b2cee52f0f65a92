#include "platform/InterruptWatcher.h"

#include <QSocketNotifier>

#include <atomic>
#include <iterator>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace {

// Read by the handler, which may run on any thread and, on POSIX, inside a signal.
std::atomic<int> g_count{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler counts without a lock");

#ifdef Q_OS_WIN

std::atomic<InterruptWatcher*> g_watcher{nullptr};
// Less than the 5 s the system gives a handler of a console close.
constexpr DWORD kCloseHoldMs = 4500;

void Notify(int interrupts) {
    g_count.fetch_add(interrupts);
    // The handler runs on a thread the system made for it: the watcher's thread takes it from here.
    if (InterruptWatcher* w = g_watcher.load())
        QMetaObject::invokeMethod(w, "Deliver", Qt::QueuedConnection);
}

BOOL WINAPI OnConsoleEvent(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            Notify(1);
            return TRUE;
        case CTRL_CLOSE_EVENT:
            // The process ends when this returns: meanwhile the program writes its record and ends
            // itself.
            Notify(2);
            ::Sleep(kCloseHoldMs);
            return TRUE;
        default:
            return FALSE;
    }
}

#else

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
int g_pair[2] = {-1, -1};  // the handler writes into [1], the watcher reads [0]
struct sigaction g_previous[std::size(kSignals)];
bool g_installed[std::size(kSignals)] = {};

void OnSignal(int) {
    const int savedErrno = errno;
    g_count.fetch_add(1);
    const char byte = 1;
    // A full pair (hundreds of interrupts not yet read) loses the byte, not the count.
    [[maybe_unused]] const ssize_t n = ::write(g_pair[1], &byte, 1);
    errno = savedErrno;
}

bool MakePair() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pair) != 0)
        return false;
    for (const int fd : g_pair) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    return true;
}

void ClosePair() {
    for (int& fd : g_pair) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

#endif

}  // namespace

InterruptWatcher::InterruptWatcher(QObject* parent) : QObject(parent) {}

InterruptWatcher::~InterruptWatcher() {
    Restore();
}

int InterruptWatcher::Count() {
    return g_count.load();
}

bool InterruptWatcher::Start() {
    if (m_started)
        return true;
#ifdef Q_OS_WIN
    g_watcher = this;
    if (!::SetConsoleCtrlHandler(OnConsoleEvent, TRUE)) {
        g_watcher = nullptr;
        return false;
    }
#else
    if (!MakePair())
        return false;
    m_notifier = new QSocketNotifier(g_pair[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[64];
        while (::read(g_pair[0], bytes, sizeof bytes) > 0) {
        }
        Deliver();
    });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        g_installed[i] = ::sigaction(kSignals[i], nullptr, &g_previous[i]) == 0 &&
                         g_previous[i].sa_handler != SIG_IGN &&
                         ::sigaction(kSignals[i], &action, nullptr) == 0;
    }
#endif
    m_started = true;
    return true;
}

void InterruptWatcher::Deliver() {
    for (const int now = g_count.load(); m_delivered < now;) emit Interrupted(++m_delivered);
}

void InterruptWatcher::Restore() {
    if (!m_started)
        return;
    m_started = false;
#ifdef Q_OS_WIN
    ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    g_watcher = nullptr;
#else
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        if (g_installed[i])
            ::sigaction(kSignals[i], &g_previous[i], nullptr);
        g_installed[i] = false;
    }
    delete m_notifier;
    m_notifier = nullptr;
    ClosePair();
#endif
}
