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
#include <QTimer>

#include "dialogs/UiLook.h"
#include "fleet/FleetWindow.h"
#include "journal/UpdateJournal.h"
#include "proto/XPortFrames.h"

namespace {

constexpr int kProbeMs = 5;
constexpr int kRunLimitMs = 600000;

// How late a timer on this thread fires: the longest delay beyond its interval, and how many ticks
// were more than 50 ms late.
class StallProbe : public QObject {
  public:
    StallProbe() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kProbeMs);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 gap = m_clock.nsecsElapsed();
            m_clock.restart();
            const double late = gap / 1e6 - kProbeMs;
            m_longest = qMax(m_longest, late);
            m_over50 += late > 50;
        });
    }
    void Start() {
        m_longest = 0;
        m_over50 = 0;
        m_clock.start();
        m_timer.start();
    }
    void Stop() { m_timer.stop(); }
    double LongestMs() const { return m_longest; }
    int Over50() const { return m_over50; }

  private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_longest = 0;
    int m_over50 = 0;
};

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

    StallProbe probe;
    QElapsedTimer clock;
    bool ended = false;
    QObject::connect(&window, &FleetWindow::RunFinished, [&] { ended = true; });
    probe.Start();
    clock.start();
    window.BtUpdate->click();
    while (!ended && clock.elapsed() < kRunLimitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const qint64 wallMs = clock.elapsed();
    probe.Stop();

    int ok = 0;
    for (int i = 0; i < window.Model().rowCount(); ++i) ok += window.Model().Row(i).result == FleetResult::Ok;
    out << "fleet_window: " << count << " R/Ws, " << ok << " OK, wall "
        << QString::number(wallMs / 1000.0, 'f', 2) << " s, longest UI stall "
        << QString::number(probe.LongestMs(), 'f', 1) << " ms, stalls over 50 ms " << probe.Over50()
        << Qt::endl;
    const int hold = parser.value(QStringLiteral("hold-ms")).toInt();
    if (hold > 0) {
        QTimer::singleShot(hold, &app, &QCoreApplication::quit);
        app.exec();
    }
    return ended && ok == count ? 0 : 1;
}
