#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QThread;
class TFlashWrRXCont;
class XPortEndpoint;

// A device server a check searches for its R/W.
struct RwCheckTarget {
    QString address;    // dotted decimal
    int tcpPort = 0;    // its tunnel port
    int selector = -1;  // its serial speed selector before the search (a scan read it); -1: unknown
};

// What the search behind one device server found.
struct RwCheckResult {
    bool found = false;
    QString model;  // the R/W's model name and ROM version, trailing blanks cut
    QString romVersion;
    int bitRate = 0;  // the serial speed its application answered at
    // No R/W: whether the device server was set back to the selector it had (the search leaves it
    // at the last speed it tried, 115,200 bit/s).
    bool putBack = false;
    QStringList log;  // the controller's log lines (with debug display: all of them)
};

// Searches the R/W behind several device servers at once, as the program's start-up search does
// (the four serial speeds, the operating-mode set and the ROM version read), then reads its model
// name. Where no R/W answers, the device server is set back to the speed it had, so that a check
// leaves a device server without an R/W as it found it.
//
// Every search has its own controller, link and thread; every speed change goes through
// `endpoint`, which must stay open and be served by the thread that made this object (its
// datagrams are handed over there). Checked and Finished come on that thread.
class RwChecker : public QObject {
    Q_OBJECT
  public:
    using Setup = std::function<void(TFlashWrRXCont&)>;

    explicit RwChecker(XPortEndpoint* endpoint, QObject* parent = nullptr);
    ~RwChecker() override;

    // Called for each controller on its thread before its search (pauses, time-outs, debug switches).
    void SetSetup(Setup setup) { m_setup = std::move(setup); }

    // Starts up to `parallel` searches at once; returns at once.
    void Start(const QList<RwCheckTarget>& targets, int parallel);
    // No further search starts; the running ones end as usual (and set their speed back).
    void Cancel() { m_cancelled = true; }
    bool IsRunning() const { return m_running > 0; }

    // One search on the calling thread (each of Start's threads runs this).
    static RwCheckResult CheckOne(const RwCheckTarget& target, XPortEndpoint* endpoint, const Setup& setup);

  signals:
    void CheckStarted(int index);
    void Checked(int index, const RwCheckResult& result);
    void Finished(bool cancelled);

  private:
    void Work();

    XPortEndpoint* m_endpoint = nullptr;
    Setup m_setup;
    QList<RwCheckTarget> m_targets;
    std::vector<std::unique_ptr<QThread>> m_threads;
    std::atomic<int> m_next{0};
    std::atomic<bool> m_cancelled{false};
    int m_running = 0;
};
