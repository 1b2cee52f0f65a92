#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

// A wake-up at an absolute deadline on a monotonic nanosecond clock, to well under a millisecond
// where the platform allows it (a Linux timerfd); elsewhere a precise QTimer, to the millisecond.
class SimWakeTimer : public QObject {
  public:
    explicit SimWakeTimer(std::function<void()> onWake, QObject* parent = nullptr);
    ~SimWakeTimer() override;

    // Nanoseconds since the timer was made; the clock the deadlines are set on.
    qint64 NowNs() const;
    void WakeAt(qint64 deadlineNs);
    void Stop();

  private:
    std::function<void()> m_onWake;
    QElapsedTimer m_clock;
    QTimer m_timer;  // where no finer timer is available
    struct Precise;
    std::unique_ptr<Precise> m_precise;
};
