#include "Fleet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <atomic>
#include <exception>
#include <memory>

#include "CliUi.h"
#include "FleetConsole.h"
#include "xport/XPortSharedEndpoint.h"

namespace {

// One R/W's face in a fleet run: its lines and progress go to the shared console under its address.
class FleetHostUi : public CliUi {
  public:
    FleetHostUi(FleetConsole& console, int host) : m_console(console), m_host(host) {}

    void SetGauge(int percent) override { m_console.Status(m_host, m_stage, percent); }
    void ProcessEvents() override { QCoreApplication::processEvents(); }
    void SetTitle(const QString&) override {}
    void SetStageText(const QString& text) override {
        m_stage = text;
        m_console.Status(m_host, m_stage, -1);
    }
    void ShowResult(bool) override {}

    void Begin() {
        m_stage = QStringLiteral("check");
        m_console.Status(m_host, m_stage, -1);
    }

  protected:
    void ShowLine(const QString& line) override { m_console.Line(m_host, line); }
    void ShowMessage(const QString& text) override { m_console.Message(m_host, text); }

  private:
    FleetConsole& m_console;
    int m_host;
    QString m_stage;
};

// Everything a worker thread needs, shared by all of them.
struct FleetRun {
    const Options& o;
    const QByteArray* image;
    FleetConsole& console;
    XPortEndpoint* udp;
    QList<HostResult>& results;
    std::atomic<int> next{0};
};

// One R/W from start to end on the calling thread; nothing escapes.
void RunOne(FleetRun& run, int i) {
    HostResult& r = run.results[i];
    FleetHostUi ui(run.console, i);
    ui.SetDebugDisplay(run.o.debug);
    ui.Begin();
    try {
        RunHost(run.o, ui, run.o.hosts.at(i), run.image, r, run.udp);
    } catch (const std::exception& e) {
        r.ok = false;
        ui.Message(QString::fromUtf8(e.what()));
    } catch (...) {
        r.ok = false;
        ui.Message(QStringLiteral("Unknown error"));
    }
    if (!r.ok && r.end.isNull()) {
        // Ended by an exception: the time it ran still counts.
        r.end = QDateTime::currentDateTime();
        r.seconds = r.start.msecsTo(r.end) / 1000.0;
    }
    run.console.Done(i, r.ok, r.failedStage);
}

}  // namespace

QList<HostResult> RunFleet(const Options& o, const QByteArray* image, FILE* out, FILE* err, bool terminal) {
    QElapsedTimer wall;
    wall.start();
    QStringList labels;
    QList<HostResult> results(o.hosts.size());
    for (int i = 0; i < o.hosts.size(); ++i) {
        results[i].host = o.hosts.at(i);
        labels << o.hosts.at(i).address;
    }
    FleetConsole console(out, err, terminal, labels);
    // The one configuration endpoint of the process: the device servers answer to its port.
    XPortSharedEndpoint udp;
    if (o.debug)
        udp.SetDebugLog([&console](const QString& line) { console.Line(FleetConsole::kProcess, line); });
    if (!udp.Start())
        console.Message(FleetConsole::kProcess, QStringLiteral("接続エラー"));
    FleetRun run{o, image, console, &udp, results};

    QEventLoop loop;
    const int workers = qMin(o.parallel, int(o.hosts.size()));
    int running = workers;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int w = 0; w < workers; ++w) {
        // Each worker makes its controller, its link and its speed changes' state on its own thread.
        threads.emplace_back(QThread::create([&run] {
            for (int i = run.next++; i < run.o.hosts.size(); i = run.next++) RunOne(run, i);
        }));
        QObject::connect(threads.back().get(), &QThread::finished, &loop, [&] {
            if (--running == 0)
                loop.quit();
        });
        threads.back()->start();
    }
    // The endpoint's datagrams are handled here while the workers run.
    loop.exec();
    for (auto& t : threads) t->wait();
    udp.Stop();
    console.Close();

    const QString table = SummaryTable(results, wall.elapsed() / 1000.0);
    fputs(table.toUtf8().constData(), out);
    return results;
}
