#include "Fleet.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <memory>
#include <vector>

#include "CliUi.h"
#include "HostRun.h"
#include "Rollout.h"

namespace {

QStringList Labels(const QList<HostEntry>& hosts) {
    QStringList labels;
    for (const HostEntry& h : hosts) labels << h.address;
    return labels;
}

// One R/W's face in a fleet run: its lines and progress go to the shared console under its address.
class FleetHostUi : public CliUi {
  public:
    FleetHostUi(FleetConsole& console, int host) : m_console(console), m_host(host) {}

    void SetGauge(int percent) override { m_console.Status(m_host, m_stage, percent); }
    void ProcessEvents() override { QCoreApplication::processEvents(); }
    void SetTitle(const QString&) override {}
    void ShowResult(bool) override {}

  protected:
    void ShowLine(const QString& line) override { m_console.Line(m_host, line); }
    void ShowMessage(const QString& text) override { m_console.Message(m_host, text); }
    void StageEntered(const QString& stage) override {
        m_stage = stage;
        m_console.Status(m_host, m_stage, -1);
    }

  private:
    FleetConsole& m_console;
    int m_host;
    QString m_stage;
};

// One R/W from start to end on the calling thread.
void RunOne(const HostJob& job, FleetConsole& console, int i) {
    FleetHostUi ui(console, i);
    ui.SetDebugDisplay(job.o.debug);
    HostResult r;
    RunHost(job, ui, i, r);
    console.Done(i, r);
    job.rollout.Done(i, r);
}

}  // namespace

FleetRunner::FleetRunner(const Options& o, FILE* out, FILE* err, bool terminal)
    : m_parallel(o.parallel), m_console(out, err, terminal, Labels(o.hosts)) {
    if (o.debug)
        m_udp.SetDebugLog([this](const QString& line) { m_console.Line(FleetConsole::kProcess, line); });
}

bool FleetRunner::TakeUdpPort() {
    return m_udp.Start();
}

void FleetRunner::Run(const HostJob& job) {
    const HostJob shared{job.o, job.image, job.journal, &m_udp, job.rollout};
    QEventLoop loop;
    const int workers = qMin(m_parallel, int(job.o.hosts.size()));
    int running = workers;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int w = 0; w < workers; ++w) {
        // Each worker makes its controller, its link and its speed changes' state on its own thread.
        threads.emplace_back(QThread::create([this, &shared] {
            for (int i = 0; shared.rollout.Take(i);) RunOne(shared, m_console, i);
        }));
        QObject::connect(threads.back().get(), &QThread::finished, &loop, [&] {
            if (--running == 0)
                loop.quit();
        });
        threads.back()->start();
    }
    // The endpoint's datagrams and the interrupts are handled here while the workers run.
    if (workers > 0)
        loop.exec();
    for (auto& t : threads) t->wait();
    m_udp.Stop();
}

void FleetRunner::EndProgress(const QList<HostResult>& results) {
    // The hosts that never ran, or were stopped at once, end on the screen as in the table.
    for (int i = 0; i < results.size(); ++i) m_console.Done(i, results.at(i));
    m_console.Close();
}

QString FleetRunner::Table(const QList<HostResult>& results, double wallSeconds) const {
    return SummaryTable(results, wallSeconds);
}
