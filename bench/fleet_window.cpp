// The fleet window through one update of N simulated R/Ws, driven as a test drives it: the rows from
// a hosts file, 同時実行数 N, アップデート pressed and its confirmation answered. It prints the wall time
// from the press to the run's end and the longest stall of the user-interface thread meanwhile, as a
// timer on that thread sees it (how much later than asked it fired). With --hold-ms the window stays
// open that long after the run (for screenshots).

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <vector>

#include "dialogs/UiLook.h"
#include "fleet/FleetWindow.h"
#include "journal/UpdateJournal.h"
#include "proto/XPortFrames.h"

namespace {

constexpr int kProbeMs = 5;
constexpr int kRunLimitMs = 600000;

// How late a timer fires on the thread it lives on: each tick more than kLateMs late, as the
// interval on one clock that every probe shares.
class StallProbe : public QObject {
  public:
    struct Stall {
        qint64 fromNs, toNs;
        double lateMs;
    };
    static constexpr double kLateMs = 20;

    explicit StallProbe(const QElapsedTimer& clock) : m_clock(clock) {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kProbeMs);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const double late = (now - m_last) / 1e6 - kProbeMs;
            if (late > kLateMs)
                m_stalls.push_back({m_last, now, late});
            m_last = now;
        });
    }
    void Start() {
        m_stalls.clear();
        m_last = m_clock.nsecsElapsed();
        m_timer.start();
    }
    void Stop() { m_timer.stop(); }
    const std::vector<Stall>& Stalls() const { return m_stalls; }
    double Longest() const {
        double longest = 0;
        for (const Stall& s : m_stalls) longest = qMax(longest, s.lateMs);
        return longest;
    }

  private:
    const QElapsedTimer& m_clock;
    QTimer m_timer;
    qint64 m_last = 0;
    std::vector<Stall> m_stalls;
};

// The same probe on an idle thread of its own: when it stalls too, the machine ran neither (the
// host's pauses of the whole virtual machine, other programs on its two cores).
class ReferenceProbe : public QThread {
  public:
    explicit ReferenceProbe(const QElapsedTimer& clock) : m_clock(clock) {}
    std::vector<StallProbe::Stall> stalls;

  protected:
    void run() override {
        StallProbe probe(m_clock);
        probe.Start();
        exec();
        probe.Stop();
        stalls = probe.Stalls();
    }

  private:
    const QElapsedTimer& m_clock;
};

double ReferenceLongest(const std::vector<StallProbe::Stall>& stalls) {
    double longest = 0;
    for (const StallProbe::Stall& s : stalls) longest = qMax(longest, s.lateMs);
    return longest;
}

// The part of `stall` that no stall of the idle thread covers.
double OwnLateMs(const StallProbe::Stall& stall, const std::vector<StallProbe::Stall>& reference) {
    qint64 shared = 0;
    for (const StallProbe::Stall& r : reference)
        shared += qMax<qint64>(0, qMin(stall.toNs, r.toNs) - qMax(stall.fromNs, r.fromNs));
    return qMax(0.0, stall.lateMs - shared / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    InstallJapaneseQtTexts();
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("N R/Ws updated from the fleet window: wall time and UI stalls."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("first"),
                      QStringLiteral("The first simulated R/W's address (loopback)."), QStringLiteral("A"),
                      QStringLiteral("127.0.0.2")});
    parser.addOption({QStringLiteral("count"), QStringLiteral("R/Ws on consecutive addresses."),
                      QStringLiteral("N"), QStringLiteral("1")});
    parser.addOption({QStringLiteral("port"), QStringLiteral("Simulator TCP port."), QStringLiteral("P"),
                      QStringLiteral("10777")});
    parser.addOption({QStringLiteral("udp-port"), QStringLiteral("Simulator UDP configuration port."),
                      QStringLiteral("U"), QStringLiteral("30718")});
    parser.addOption({QStringLiteral("parallel"),
                      QStringLiteral("同時実行数 (default: the count, at most 64)."), QStringLiteral("N"),
                      QStringLiteral("0")});
    parser.addOption({QStringLiteral("hold-ms"),
                      QStringLiteral("Keep the window open this long after the run."), QStringLiteral("ms"),
                      QStringLiteral("0")});
    parser.process(app);
    QTextStream out(stdout);
    const QHostAddress first(parser.value(QStringLiteral("first")));
    const int count = parser.value(QStringLiteral("count")).toInt();
    // Every address of the fleet stays on loopback.
    if (!first.isLoopback() || count < 1 ||
        !QHostAddress(first.toIPv4Address() + quint32(count - 1)).isLoopback()) {
        out << "fleet_window: only loopback addresses will do" << Qt::endl;
        return 2;
    }
    XPortFrames::SetPort(quint16(parser.value(QStringLiteral("udp-port")).toUInt()));

    QTemporaryDir dir;
    QFile hosts(dir.filePath(QStringLiteral("hosts.txt")));
    if (!dir.isValid() || !hosts.open(QIODevice::WriteOnly))
        return 2;
    for (int i = 0; i < count; ++i)
        hosts.write(QStringLiteral("%1:%2\n")
                        .arg(QHostAddress(first.toIPv4Address() + quint32(i)).toString(),
                             parser.value(QStringLiteral("port")))
                        .toUtf8());
    hosts.close();

    UpdateJournal journal(dir.filePath(QStringLiteral("journal.jsonl")));
    FleetWindow window(journal);
    window.show();
    if (!window.LoadHostsFile(hosts.fileName()))
        return 2;
    const int parallel = parser.value(QStringLiteral("parallel")).toInt();
    window.EdParallel->setValue(parallel > 0 ? parallel : count);
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                yes->click();
    });
    answer.start(5);

    QElapsedTimer clock;
    clock.start();
    StallProbe probe(clock);
    ReferenceProbe reference(clock);
    bool ended = false;
    QObject::connect(&window, &FleetWindow::RunFinished, [&] { ended = true; });
    reference.start();
    const qint64 startMs = clock.elapsed();
    // The confirmation's box is the user's moment, not the run's: the probe starts once it closed
    // and the R/Ws have started.
    window.BtUpdate->click();
    probe.Start();
    while (!ended && clock.elapsed() < kRunLimitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const qint64 wallMs = clock.elapsed() - startMs;
    probe.Stop();
    reference.quit();
    reference.wait();
    double own = 0;
    double ownAtS = 0;
    int over50 = 0;
    for (const StallProbe::Stall& s : probe.Stalls()) {
        const double mine = OwnLateMs(s, reference.stalls);
        if (mine > own) {
            own = mine;
            ownAtS = s.fromNs / 1e9 - startMs / 1e3;
        }
        over50 += mine > 50;
    }

    int ok = 0;
    for (int i = 0; i < window.Model().rowCount(); ++i) ok += window.Model().Row(i).result == FleetResult::Ok;
    // The window thread's own stalls: beyond what an idle thread saw at the same time.
    out << "fleet_window: " << count << " R/Ws, " << ok << " OK, wall "
        << QString::number(wallMs / 1000.0, 'f', 2) << " s, longest UI stall " << QString::number(own, 'f', 1)
        << " ms, stalls over 50 ms " << over50 << "; as seen " << QString::number(probe.Longest(), 'f', 1)
        << " ms, idle thread " << QString::number(ReferenceLongest(reference.stalls), 'f', 1)
        << " ms; the longest own at " << QString::number(ownAtS, 'f', 2) << " s" << Qt::endl;
    const int hold = parser.value(QStringLiteral("hold-ms")).toInt();
    if (hold > 0) {
        QTimer::singleShot(hold, &app, &QCoreApplication::quit);
        app.exec();
    }
    return ended && ok == count ? 0 : 1;
}
