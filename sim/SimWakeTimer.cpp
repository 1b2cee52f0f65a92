/*
 * Keeps one nanosecond clock that reads zero when the timer is made, and fires a callback once
 * that clock reaches a deadline. On Linux a timerfd armed with absolute deadlines is watched by a
 * socket notifier. When the timerfd cannot be created, or on other platforms, a single-shot QTimer
 * rounded up to whole milliseconds is used instead. Each WakeAt replaces the previous deadline,
 * and Stop cancels it.
 */
#include "SimWakeTimer.h"

#ifdef Q_OS_LINUX
#include <QSocketNotifier>

#include <sys/timerfd.h>
#include <unistd.h>

#include <ctime>
#endif

namespace {
constexpr qint64 kNsPerMs = 1000000;
}

#ifdef Q_OS_LINUX
namespace {
constexpr qint64 kNsPerS = 1000000000;

qint64 MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // For example, 3 s and 250 ns gives 3000000250.
    return qint64(ts.tv_sec) * kNsPerS + ts.tv_nsec;
}
}  // namespace

// A timerfd armed with absolute CLOCK_MONOTONIC deadlines: nanosecond resolution, woken through
// the event loop like any socket.
struct SimWakeTimer::Precise {
    int fd = -1;
    qint64 epochNs = 0;  // MonotonicNs() when the timer was made
    QSocketNotifier* notifier = nullptr;

    ~Precise() {
        // The notifier is deleted before its descriptor is closed.
        delete notifier;
        if (fd >= 0)
            ::close(fd);
    }
    void Arm(qint64 deadlineNs) {
        // Deadlines are counted from the timer's creation, so the epoch is added back to get the
        // absolute monotonic time that TFD_TIMER_ABSTIME expects.
        const qint64 at = qMax<qint64>(1, epochNs + deadlineNs);  // 0 would disarm it
        itimerspec spec{};
        spec.it_value.tv_sec = time_t(at / kNsPerS);
        spec.it_value.tv_nsec = long(at % kNsPerS);
        timerfd_settime(fd, TFD_TIMER_ABSTIME, &spec, nullptr);
    }
    void Disarm() {
        const itimerspec spec{};
        timerfd_settime(fd, 0, &spec, nullptr);
    }
};
#else
struct SimWakeTimer::Precise {};
#endif

SimWakeTimer::SimWakeTimer(std::function<void()> onWake, QObject* parent)
    : QObject(parent), m_onWake(std::move(onWake)), m_timer(this) {
    m_clock.start();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { m_onWake(); });
#ifdef Q_OS_LINUX
    const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd >= 0) {
        m_precise = std::make_unique<Precise>();
        m_precise->fd = fd;
        m_precise->epochNs = MonotonicNs();
        m_precise->notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
        connect(m_precise->notifier, &QSocketNotifier::activated, this, [this] {
            quint64 expirations = 0;
            // Reading the expiration count clears the timerfd's readable state; without the read
            // the notifier would keep firing.
            [[maybe_unused]] const ssize_t n = ::read(m_precise->fd, &expirations, sizeof expirations);
            m_onWake();
        });
    }
#endif
}

SimWakeTimer::~SimWakeTimer() = default;

qint64 SimWakeTimer::NowNs() const {
#ifdef Q_OS_LINUX
    if (m_precise)
        return MonotonicNs() - m_precise->epochNs;
#endif
    return m_clock.nsecsElapsed();
}

void SimWakeTimer::WakeAt(qint64 deadlineNs) {
#ifdef Q_OS_LINUX
    if (m_precise) {
        m_precise->Arm(deadlineNs);
        return;
    }
#endif
    // Rounds up to whole milliseconds so the wake is never early: 1.2 ms left gives 2 ms, and a
    // deadline already past gives 0.
    m_timer.start(int((qMax<qint64>(0, deadlineNs - NowNs()) + kNsPerMs - 1) / kNsPerMs));
}

void SimWakeTimer::Stop() {
#ifdef Q_OS_LINUX
    if (m_precise)
        m_precise->Disarm();
#endif
    // Stopping the QTimer is harmless when it was never started or the precise timer is in use.
    m_timer.stop();
}
