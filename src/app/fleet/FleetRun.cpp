/*
 * Runs a roll-out over chosen fleet rows on a QThread of its own and turns its per-host callbacks
 * into posts to FleetModel. Start maps the job's rows to host entries, opens the report when one
 * is set, marks each row as waiting with a title line, and starts Worker. Worker takes the UDP
 * port, drives the hosts through ParallelRunner and keeps Rollout's results. Its finished signal
 * reaches Ended on the owner's thread, which collects those results, closes the report and emits
 * Finished. A host number in a callback is a position in job.rows, which maps back to a model row.
 */
#include "FleetRun.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QThread>

#include "FleetModel.h"
#include "controller/TFlashWrRXCont.h"
#include "image/EmbeddedImage.h"
#include "proto/XPortFrames.h"
#include "rollout/HostRun.h"
#include "rollout/ParallelRunner.h"
#include "rollout/Rollout.h"
#include "rollout/RolloutHostUi.h"
#include "xport/ConfigurationPortGuard.h"

// The run's own thread: it binds the UDP configuration endpoint and handles its datagrams while
// the R/Ws' workers run, so the window's thread never does either.
class FleetRun::Worker : public QThread {
  public:
    // m_rollout is built from the member m_hosts, so m_hosts must stay declared before m_rollout.
    // The run must have set m_job before this constructor runs, because m_parallel is read from
    // it.
    Worker(FleetRun& run, const QList<HostEntry>& hosts, const RolloutSettings& settings,
           const QByteArray& image)
        : m_hosts(hosts),
          m_settings(settings),
          m_image(image),
          m_rollout(m_hosts, settings.policy, run.m_report, run),
          m_run(run),
          m_parallel(run.m_job.parallel) {}

    Rollout& Roll() { return m_rollout; }
    QList<HostResult> Results() const { return m_results; }

  protected:
    // Runs on the worker thread; the only things that reach the window are posts to the model and
    // signals.
    void run() override {
        ParallelRunner runner(m_parallel);
        // The built-in image travels as a null pointer instead of an empty buffer.
        const QByteArray* image = m_image.isEmpty() ? nullptr : &m_image;
        const HostJob job{m_settings, m_hosts, image, &m_run.m_journal, nullptr, m_rollout};
        if (runner.TakeUdpPort()) {
            runner.Run(job, [this](int host) -> std::unique_ptr<HostUi> {
                return std::make_unique<RolloutHostUi>(m_rollout, m_run, host);
            });
        } else {
            // Emitted from this thread, so the window's warning arrives through a queued
            // connection.
            emit m_run.PortHeld(PortHeldText());
            // Without the port, no host is contacted and every one is marked failed at stage
            // "udp".
            m_rollout.FailAll(QStringLiteral("udp"));
        }
        // Finish runs on both paths, so m_results is always filled before the thread ends, and
        // Ended reads it only after wait().
        m_results = m_rollout.Finish();
    }

  private:
    const QList<HostEntry> m_hosts;
    const RolloutSettings m_settings;
    const QByteArray m_image;
    Rollout m_rollout;
    FleetRun& m_run;
    const int m_parallel;
    QList<HostResult> m_results;
};

namespace {

// Ready, the accepted result of a check, shows as OK just like a finished update.
FleetResult ResultOf(const HostResult& r) {
    switch (r.outcome) {
        case Outcome::NotStarted:
            return FleetResult::NotRun;
        case Outcome::Ok:
        case Outcome::Ready:
            return FleetResult::Ok;
        case Outcome::Ng:
            return FleetResult::Ng;
        case Outcome::Skipped:
            return FleetResult::Skipped;
        case Outcome::Interrupted:
            return FleetResult::Interrupted;
    }
    // Reached only when the outcome holds a value outside its enumerators.
    return FleetResult::NotRun;
}

}  // namespace

FleetRun::FleetRun(FleetModel& model, UpdateJournal& journal) : m_model(model), m_journal(journal) {}

// Requests the second, immediate stop level and then waits, so the thread never outlives the model
// and journal it refers to. m_worker is set only from Start until Ended.
FleetRun::~FleetRun() {
    if (m_worker) {
        m_worker->Roll().Stop(2, {});
        m_worker->wait();
    }
}

// Returns false without touching `error` while a run is still active.
bool FleetRun::Start(const Job& job, QString* error) {
    if (m_running)
        return false;
    m_job = job;
    m_stops = 0;
    QList<HostEntry> hosts;
    for (int row : job.rows) {
        // Row() uses at(), so every row in job.rows must exist in the model.
        const FleetRow& r = m_model.Row(row);
        hosts.append({r.address, r.port});
    }
    RolloutSettings s;
    s.update = job.update;
    s.policy = job.policy;
    s.testPauseMs = job.testPauseMs;
    // A test pause of 0 or more also replaces the firmware update's reset wait.
    if (s.testPauseMs >= 0)
        s.firmUpdate.ResetWait = s.testPauseMs;
    // A name is recorded only when a file image was given.
    s.imageName = job.image.isEmpty() ? QString() : job.imageName;
    // The columns are computed before OpenReport, because Open writes them into the report.
    m_columns = ColumnsOf(job.image, job.policy.expectVersion);
    m_hosts = hosts;
    // A report is opened only when a path has been set. If it fails, the function returns before
    // any row changes.
    if (!m_reportPath.isEmpty() && !OpenReport(error))
        return false;
    const QString title =
        QStringLiteral("---- %1 %2 ----")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                 job.update ? QStringLiteral("アップデート") : QStringLiteral("R/W確認"));
    for (int row : job.rows)
        m_model.Post(row, [title](FleetRow& r) {
            r.result = FleetResult::Waiting;
            r.stage.clear();
            r.percent = -1;
            r.model.clear();
            r.romBefore.clear();
            r.romAfter.clear();
            r.start = {};
            r.seconds = 0;
            r.log << title;
        });
    // Applies the resets now, so the rows show as waiting before the worker starts, and ahead of
    // anything the worker posts.
    m_model.Refresh();
    m_worker = std::make_unique<Worker>(*this, hosts, s, job.image);
    connect(m_worker.get(), &QThread::finished, this, &FleetRun::Ended);
    // The flag is set before the thread starts, so a Stop that comes in at once finds a run to
    // stop.
    m_running = true;
    m_worker->start();
    return true;
}

void FleetRun::Stop() {
    // Stops count up to 2; any further press is ignored. The count, 1 or 2, is the level handed to
    // Rollout::Stop with its status line.
    if (!m_running || m_stops >= 2)
        return;
    ++m_stops;
    m_worker->Roll().Stop(
        m_stops, m_stops == 1
                     ? QStringLiteral("停止: 新しいR/Wは開始しません。実行中のR/Wは最後まで書き込みます。")
                     : QStringLiteral("停止: 実行中のR/Wをすぐに停止しました。"));
}

void FleetRun::Ended() {
    // finished can arrive just before run() has fully returned; wait() makes reading the results
    // and deleting the thread safe.
    m_worker->wait();
    m_last = m_worker->Results();
    m_worker.reset();
    if (m_report.IsOpen() && !m_report.Close())
        emit Noticed(QStringLiteral("レポートを書き込めません: %1").arg(m_report.Error()));
    // Applies the last HostEnded posts before Finished, so listeners see the final rows.
    m_model.Refresh();
    // Cleared before Finished, so a handler of that signal can start the next run.
    m_running = false;
    emit Finished();
}

bool FleetRun::OpenReport(QString* error) {
    if (m_report.IsOpen())
        m_report.Close();
    // Written over the report the retried rows came from: the rows of the other R/Ws stay, as that
    // file has them now.
    QList<ReportRecord::Row> kept;
    // canonicalFilePath() is empty for a file that does not exist, so the rows are kept only when
    // both paths resolve to the same existing report. If it cannot be read, nothing is kept.
    const QFileInfo report(m_reportPath), source(m_retryPath);
    if (!m_retryPath.isEmpty() && report.exists() &&
        report.canonicalFilePath() == source.canonicalFilePath()) {
        ReportRecord record;
        QString unread;
        if (record.Read(m_reportPath, unread))
            kept = record.RowsBesides(m_hosts);
    }
    if (m_report.Open(m_reportPath, m_columns, m_hosts, kept))
        return true;
    if (error)
        *error = m_report.Error();
    return false;
}

QString FleetRun::PortHeldText() {
    // The holder is shown in brackets only when the system names one; otherwise that part of the
    // text is empty.
    const QString holder = ConfigurationPortGuard::PortHolder(XPortFrames::Port());
    return QStringLiteral(
               "UDPポート %1 は他のプログラム%2が使っています。\n"
               "そのプログラムを終了してから、もう一度実行してください。")
        .arg(XPortFrames::Port())
        .arg(holder.isEmpty() ? QString() : QStringLiteral("（%1）").arg(holder));
}

// Loads the image into a throwaway controller with no collaborators, so the CRC and SHA-256
// describe the image as loaded into ImageBuffer, not the raw file bytes. An empty image means the
// embedded one.
ReportFile::RunColumns FleetRun::ColumnsOf(const QByteArray& image, const QString& expectedVersion) {
    TFlashWrRXCont cont(nullptr, nullptr, tagMCUPara{}, nullptr);
    cont.LoadImageData(image.isEmpty() ? EmbeddedFirmwareImage() : image);
    return {
        cont.ImageCrc(),
        QString::fromLatin1(QCryptographicHash::hash(cont.ImageBuffer, QCryptographicHash::Sha256).toHex()),
        expectedVersion};
}

bool FleetRun::SetReport(const QString& path, QString* error) {
    // Refused while running, because a live run owns the report file.
    if (m_running)
        return false;
    m_reportPath = path;
    if (!OpenReport(error))
        return false;
    // Every row set, then the file written once (each write waits for the disk).
    for (int i = 0; i < m_last.size(); ++i) m_report.Set(i, m_last.at(i));
    if (!m_report.Close()) {
        if (error)
            *error = m_report.Error();
        return false;
    }
    return true;
}

void FleetRun::Notice(const QString& text) {
    emit Noticed(text);
}

void FleetRun::HostProgress(int host, const Progress& progress) {
    // These callbacks come from worker threads and only post. A host outside job.rows maps to -1,
    // which Refresh then drops.
    m_model.Post(m_job.rows.value(host, -1), [progress](FleetRow& r) {
        r.stage = progress.stage;
        r.percent = progress.percent;
    });
}

// The third argument, whether the line is a message, is not used here; every line goes to the log.
void FleetRun::HostLine(int host, const QString& line, bool) {
    m_model.Post(m_job.rows.value(host, -1), [line](FleetRow& r) { r.log << line; });
}

void FleetRun::HostStarted(int host) {
    // The time is taken when the callback fires, not when the post is applied, so the elapsed time
    // is not late by up to one refresh.
    const QDateTime now = QDateTime::currentDateTime();
    m_model.Post(m_job.rows.value(host, -1), [now](FleetRow& r) {
        r.result = FleetResult::Running;
        r.stage = QStringLiteral("check");
        r.start = now;
    });
}

void FleetRun::HostChecked(int host, const HostResult& row) {
    m_model.Post(m_job.rows.value(host, -1), [row](FleetRow& r) {
        r.model = row.model;
        r.romBefore = row.romBefore;
    });
}

void FleetRun::HostEnded(int host, const HostResult& row) {
    // Ending clears percent, so the bar disappears and the time column switches to the stored
    // seconds.
    m_model.Post(m_job.rows.value(host, -1), [row](FleetRow& r) {
        r.result = ResultOf(row);
        r.stage = row.stage;
        r.model = row.model;
        r.romBefore = row.romBefore;
        r.romAfter = row.romAfter;
        r.start = row.start;
        r.seconds = row.seconds;
        r.percent = -1;
    });
}
