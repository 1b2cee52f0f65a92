#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

#include "rollout/HostResult.h"
#include "rollout/ReportFile.h"
#include "rollout/RolloutPolicy.h"
#include "rollout/RolloutView.h"

class FleetModel;
class UpdateJournal;

// The fleet window's side of a roll-out: starts one on worker threads over some of the model's
// rows, turns what the roll-out tells (from any thread) into posts to the model, keeps the report
// file, and stops as the window's 停止 says. It lives as long as the window; one run at a time.
class FleetRun : public QObject, public RolloutView {
    Q_OBJECT
  public:
    struct Job {
        QList<int> rows;     // the model's rows, in the order they are started
        bool update = true;  // false: the check only
        RolloutPolicy policy;
        int parallel = 1;
        QByteArray image;  // empty: the built-in image
        QString imageName;
        int testPauseMs = -1;
    };

    FleetRun(FleetModel& model, UpdateJournal& journal);
    // Stops a run at once and waits for its workers.
    ~FleetRun() override;

    // False with `error` when nothing could start (the UDP configuration port is held elsewhere).
    bool Start(const Job& job, QString* error);
    bool Running() const { return m_running; }
    // The first stop: no further R/W starts, the running ones finish; the second stops at once.
    void Stop();
    int Stops() const { return m_stops; }

    // The report of the runs from now on, as the command line's --report: its header when a run
    // starts, then each R/W's row as it ends. Given after a run, that run's rows are written at once.
    // False with `error` when the file cannot be written.
    bool SetReport(const QString& path, QString* error);
    // The earlier report the rows to retry came from: a report written to that same file keeps the
    // rows of the R/Ws not run again, so the record stays whole.
    void SetRetrySource(const QString& path) { m_retryPath = path; }

    // The refusal when another program holds the device servers' UDP configuration port, naming
    // that program where the system tells.
    static QString PortHeldText();
    // The report's columns for `image` (empty: the built-in one).
    static ReportFile::RunColumns ColumnsOf(const QByteArray& image, const QString& expectedVersion = {});

    // RolloutView (any thread)
    void Notice(const QString& text) override;
    void HostProgress(int host, const Progress& progress) override;
    void HostLine(int host, const QString& line, bool message) override;
    void HostStarted(int host) override;
    void HostChecked(int host, const HostResult& row) override;
    void HostEnded(int host, const HostResult& row) override;

  signals:
    void Finished();
    // The run could not take the UDP configuration port (any thread): PortHeldText().
    void PortHeld(const QString& text);
    // A line about the run as a whole, for the status line.
    void Noticed(const QString& text);

  private:
    class Worker;
    bool OpenReport(QString* error);
    void Ended();

    FleetModel& m_model;
    UpdateJournal& m_journal;
    Job m_job;
    std::unique_ptr<Worker> m_worker;
    bool m_running = false;
    int m_stops = 0;
    QString m_reportPath;
    QString m_retryPath;
    ReportFile m_report;
    ReportFile::RunColumns m_columns;
    QList<HostEntry> m_hosts;  // the R/Ws of this run or the last
    QList<HostResult> m_last;  // every row of the last run, for a report asked for after it
};
