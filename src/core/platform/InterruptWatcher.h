#pragma once

#include <QObject>

class QSocketNotifier;

// Ctrl+C, SIGINT, SIGTERM and SIGHUP (the terminal closing), and on Windows the console's Ctrl+C,
// Ctrl+Break and close, as a Qt signal on the thread that made the watcher. The system's handler
// only counts and wakes that thread's event loop (a byte into a socket pair on POSIX), so what an
// interrupt does is decided by the program, outside the handler. A signal that was ignored when
// the program started stays ignored (SIGHUP under nohup, SIGINT in a background job): whoever
// started the program asked for that. (Windows keeps a Ctrl+C that the starter turned off from
// every handler by itself.) SIGPIPE is the program's own business: Platform::IgnoreBrokenPipe.
//
// A console close on Windows counts as two interrupts at once: the system ends the process soon
// after (once the handler returns, or after 5 s, which the handler waits out), so there is only time
// to stop at once and write the record. One watcher per process.
class InterruptWatcher : public QObject {
    Q_OBJECT
  public:
    explicit InterruptWatcher(QObject* parent = nullptr);
    // Puts back the handling that was there before Start().
    ~InterruptWatcher() override;

    // Installs the handlers; false when that failed (the system's default handling then stays).
    bool Start();
    // The interrupts so far. Any thread may read it, also before the signal for them has come.
    static int Count();

  signals:
    // Once per interrupt, with the running count (1 for the first).
    void Interrupted(int count);

  private slots:
    // Emits Interrupted for every interrupt counted since the last call.
    void Deliver();

  private:
    void Restore();

    QSocketNotifier* m_notifier = nullptr;
    int m_delivered = 0;
    bool m_started = false;
};
