// The roll-out as the fleet window drives it: the core's runner on a thread of its own, the
// in-process simulators answering on this one, a view that hears every R/W's progress, lines and
// row from the workers, and the stops (the first lets the running R/Ws finish, the second ends their
// work and returns, with the process alive).

#include <QDir>
#include <QHash>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

#include "FleetSims.h"
#include "TestController.h"
#include "image/EmbeddedImage.h"
#include "journal/UpdateJournal.h"
#include "proto/CsvText.h"
#include "rollout/HostRun.h"
#include "rollout/ParallelRunner.h"
#include "rollout/ReportFile.h"
#include "rollout/Rollout.h"
#include "rollout/RolloutHostUi.h"
#include "rollout/RolloutView.h"

namespace {

constexpr int kRunTimeoutMs = 60000;
const QString kWrite = QStringLiteral("ライト");

// What a window's model would receive, kept whole; every call may come from any thread.
class RecordingView : public RolloutView {
  public:
    void Notice(const QString& text) override {
        QMutexLocker lock(&m_mutex);
        notices << text;
    }
    void HostStarted(int host) override {
        QMutexLocker lock(&m_mutex);
        started << host;
    }
    void HostProgress(int host, const Progress& p) override {
        QMutexLocker lock(&m_mutex);
        last[host] = p;
        if (p.stage == kWrite && p.percent > 0)
            writing.insert(host);
        reached[host] << p.stage;
        if (p.secondsLeft >= 0)
            timeLeftSeen = true;
    }
    void HostLine(int host, const QString& line, bool) override {
        QMutexLocker lock(&m_mutex);
        lines[host] << line;
    }
    void HostEnded(int host, const HostResult& r) override {
        QMutexLocker lock(&m_mutex);
        ended[host] = r;
    }
    // The host is being written (`stage` "ライト", a page done), or has entered `stage`.
    bool Reached(int host, const QString& stage) {
        QMutexLocker lock(&m_mutex);
        return stage == kWrite ? writing.contains(host) : reached.value(host).contains(stage);
    }

    QMutex m_mutex;
    QStringList notices;
    QList<int> started;
    QHash<int, Progress> last;
    QSet<int> writing;
    QHash<int, QSet<QString>> reached;
    bool timeLeftSeen = false;
    QHash<int, QStringList> lines;
    QHash<int, HostResult> ended;
};

// Simulated R/Ws on 127.0.0.2 up and the settings that update them; with `slow`, the boot programs
// take a real programming time, so that a run can be caught writing; `firstTraits`, the first R/W's
// difference.
struct Fleet {
    Fleet(int count, bool slow, const QString& firstTraits = {})
        : sims(StartFleetSims(count, [slow, firstTraits](int i, SimOptions& o) {
              if (slow)
                  ApplyTraits(QStringLiteral("slowWrite"), o);
              if (i == 0)
                  ApplyTraits(firstTraits, o);
          })) {
        for (int i = 0; i < int(sims.size()); ++i) hosts.append({FleetAddress(i), int(sims.front()->Port())});
        settings.testPauseMs = kTestPauseMs;
        settings.firmUpdate.ResetWait = 100;
    }

    FleetSims sims;
    QList<HostEntry> hosts;
    RolloutSettings settings;
};

// A roll-out run as the window runs it: everything of the runner made and run on a thread of its
// own; this thread keeps the simulators answering until the runner returns.
class WindowRun {
  public:
    WindowRun(Fleet& fleet, int parallel, const QString& reportPath)
        : m_fleet(fleet), m_rollout(fleet.hosts, fleet.settings.policy, m_report, view) {
        if (!reportPath.isEmpty())
            m_report.Open(reportPath, {}, fleet.hosts);
        m_thread.reset(QThread::create([this, parallel] {
            ParallelRunner runner(parallel);
            if (!runner.TakeUdpPort())
                return;
            const HostJob job{m_fleet.settings, m_fleet.hosts, nullptr, &m_journal, nullptr, m_rollout};
            runner.Run(job,
                       [this](int host) { return std::make_unique<RolloutHostUi>(m_rollout, view, host); });
        }));
        m_thread->start();
    }
    ~WindowRun() { Wait(); }

    Rollout& Roll() { return m_rollout; }
    // The runner returned within the time; the rows of every host.
    bool Wait() {
        return QTest::qWaitFor([this] { return m_thread->isFinished(); }, kRunTimeoutMs);
    }
    QList<HostResult> Finish() {
        const QList<HostResult> rows = m_rollout.Finish();
        m_report.Close();
        return rows;
    }

    RecordingView view;

  private:
    Fleet& m_fleet;
    ReportFile m_report;
    UpdateJournal m_journal;
    Rollout m_rollout;
    std::unique_ptr<QThread> m_thread;
};

}  // namespace

class TestRollout : public QObject {
    Q_OBJECT

  private slots:
    // A field of the report (and of any CSV the tool writes) as a spreadsheet will meet it: never a formula,
    // never a control character.
    void reportField_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << QStringLiteral("N417W4") << QStringLiteral("N417W4");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("=") << QStringLiteral("=1+2") << QStringLiteral("'=1+2");
        QTest::newRow("+") << QStringLiteral("+1") << QStringLiteral("'+1");
        QTest::newRow("-") << QStringLiteral("-1") << QStringLiteral("'-1");
        QTest::newRow("@") << QStringLiteral("@SUM(A1)") << QStringLiteral("'@SUM(A1)");
        QTest::newRow("leading tab") << QStringLiteral("\t=1") << QStringLiteral("' =1");
        QTest::newRow("leading CR") << QStringLiteral("\r=1") << QStringLiteral("' =1");
        QTest::newRow("= inside") << QStringLiteral("a=b") << QStringLiteral("a=b");
        QTest::newRow("CR and LF inside") << QStringLiteral("1.00\r\n0") << QStringLiteral("1.00  0");
        QTest::newRow("other controls") << QStringLiteral(
                                               "a\x01"
                                               "b\x7f")
                                        << QStringLiteral("a b ");
        QTest::newRow("comma") << QStringLiteral("a,b") << QStringLiteral("\"a,b\"");
        QTest::newRow("quote") << QStringLiteral("a\"b") << QStringLiteral("\"a\"\"b\"");
        QTest::newRow("formula with a comma") << QStringLiteral("=A1,B1") << QStringLiteral("\"'=A1,B1\"");
        QTest::newRow("Japanese") << QStringLiteral("ライト") << QStringLiteral("ライト");
    }
    void reportField() {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QCOMPARE(CsvField(text), field);
        QCOMPARE(ReportFile::ParseLine(CsvField(text)).size(), 1);
    }

    // The hosts a retry of a report takes: every one without an OK or SKIP row, the last row of a
    // host counting.
    void unfinishedHosts_data() {
        QTest::addColumn<QStringList>("rows");  // "address,result"
        QTest::addColumn<QStringList>("retried");
        QTest::newRow("each result") << QStringList{QStringLiteral("127.0.0.2,OK"),
                                                    QStringLiteral("127.0.0.3,SKIP"),
                                                    QStringLiteral("127.0.0.4,NG"),
                                                    QStringLiteral("127.0.0.5,running"),
                                                    QStringLiteral("127.0.0.6,not started"),
                                                    QStringLiteral("127.0.0.7,interrupted"),
                                                    QStringLiteral("127.0.0.8,READY")}
                                     << QStringList{QStringLiteral("127.0.0.4"), QStringLiteral("127.0.0.5"),
                                                    QStringLiteral("127.0.0.6"), QStringLiteral("127.0.0.7"),
                                                    QStringLiteral("127.0.0.8")};
        QTest::newRow("the last row of a host counts")
            << QStringList{QStringLiteral("127.0.0.2,running"), QStringLiteral("127.0.0.3,OK"),
                           QStringLiteral("127.0.0.2,OK"), QStringLiteral("127.0.0.3,NG")}
            << QStringList{QStringLiteral("127.0.0.3")};
    }
    void unfinishedHosts() {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, retried);
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("report.csv")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QString text = QStringLiteral("\uFEFF") + ReportFile::Header();
        for (const QString& row : rows)
            text += row.section(QLatin1Char(','), 0, 0) + QStringLiteral(",10001,,,,") +
                    row.section(QLatin1Char(','), 1) + QStringLiteral(",,,,,0000,,\r\n");
        f.write(text.toUtf8());
        f.close();
        ReportRecord record;
        QString error;
        QVERIFY2(record.Read(f.fileName(), error), qPrintable(error));
        QList<HostEntry> hosts;
        QVERIFY2(record.Unfinished(hosts, error), qPrintable(error));
        QStringList addresses;
        for (const HostEntry& h : hosts) {
            addresses << h.address;
            QCOMPARE(h.port, 10001);
        }
        QCOMPARE(addresses, retried);
    }

    // The record from the start: a row per host before any starts, "running" once one starts, its
    // result once it ends; each change replaces the file whole.
    void reportFromTheStart() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.csv"));
        const QList<HostEntry> hosts{{QStringLiteral("127.0.0.2"), 10001},
                                     {QStringLiteral("127.0.0.3"), 10001}};
        ReportFile report;
        QVERIFY(report.Open(path, {0x1234, QStringLiteral("ab"), {}}, hosts));
        const auto results = [&path] {
            ReportRecord record;
            QString error;
            QStringList words;
            if (record.Read(path, error))
                for (const ReportRecord::Row& row : record.rows) words << row.value(QStringLiteral("result"));
            return words;
        };
        QCOMPARE(results(), (QStringList{QStringLiteral("not started"), QStringLiteral("not started")}));
        HostResult r;
        r.host = hosts.at(1);
        r.start = QDateTime::currentDateTime();
        QVERIFY(report.Write(1, r, true));
        QCOMPARE(results(), (QStringList{QStringLiteral("not started"), QStringLiteral("running")}));
        r.outcome = Outcome::Ng;
        r.stage = kWrite;
        r.end = r.start;
        QVERIFY(report.Write(1, r));
        QCOMPARE(results(), (QStringList{QStringLiteral("not started"), QStringLiteral("NG")}));
        QVERIFY(report.Close());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("report.csv")});
    }

    // R/Ws that start together, each on its thread: every one's row is in the file once its own
    // write returns, however the writes were shared.
    void reportFromManyThreads() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.csv"));
        constexpr int kHosts = 16;
        QList<HostEntry> hosts;
        for (int i = 0; i < kHosts; ++i) hosts.append({FleetAddress(i), 10001});
        ReportFile report;
        QVERIFY(report.Open(path, {}, hosts));
        QMutex mutex;
        QList<int> missing;
        std::vector<std::unique_ptr<QThread>> threads;
        for (int i = 0; i < kHosts; ++i) {
            threads.emplace_back(QThread::create([&, i] {
                HostResult r;
                r.host = hosts.at(i);
                r.start = QDateTime::currentDateTime();
                const bool written = report.Write(i, r, true);
                ReportRecord record;
                QString error;
                const ReportRecord::Row* row = record.Read(path, error) ? record.Find(hosts.at(i)) : nullptr;
                if (!written || !row || row->value(QStringLiteral("result")) != ReportFile::RunningText()) {
                    QMutexLocker lock(&mutex);
                    missing << i;
                }
            }));
            threads.back()->start();
        }
        for (auto& t : threads) QVERIFY(t->wait(kRunTimeoutMs));
        QCOMPARE(missing, QList<int>());
        QVERIFY(report.Close());
    }

    // Three at once: each R/W's stages, percentages, time left and lines reach the view from the
    // workers; every row ends OK with the image in flash.
    void updatesAtOnce() {
        SKIP_WHERE_UDP_PORT_IS_EXCLUSIVE();
        Fleet fleet(3, false);
        QVERIFY(!fleet.sims.empty());
        WindowRun run(fleet, 3, {});
        QVERIFY(run.Wait());
        const QList<HostResult> rows = run.Finish();
        QCOMPARE(rows.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(rows.at(i).ResultText(), QStringLiteral("OK"));
            QCOMPARE(run.view.ended.value(i).outcome, Outcome::Ok);
            QVERIFY(run.view.writing.contains(i));
            QVERIFY(!run.view.lines.value(i).isEmpty());
            QVERIFY(Updated(fleet.sims.at(i)->Flash().Data()) == Updated(EmbeddedFirmwareImage()));
        }
        QCOMPARE(run.view.started.size(), 3);
        QVERIFY(run.view.timeLeftSeen);
    }

    // The two stops, R/Ws in turn (one at once): `stops` once the first R/W writes.
    void stops_data() {
        QTest::addColumn<QString>("stage");  // the first R/W's, when the stops come
        QTest::addColumn<int>("stops");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("traits");  // the first R/W's
        QTest::newRow("first while writing: the running R/W finishes")
            << kWrite << 1 << QStringLiteral("OK") << QString();
        QTest::newRow("second while writing: its work ends, the runner returns")
            << kWrite << 2 << QStringLiteral("interrupted ライト") << QString();
        QTest::newRow("second while checking: its work ends, the runner returns")
            << QStringLiteral("check") << 2 << QStringLiteral("interrupted check") << QString();
        QTest::newRow("second while searching an R/W that does not answer: the search ends")
            << QStringLiteral("check") << 2 << QStringLiteral("interrupted check") << QStringLiteral("noRw");
    }
    void stops() {
        QFETCH(QString, stage);
        QFETCH(int, stops);
        QFETCH(QString, first);
        QFETCH(QString, traits);
        SKIP_WHERE_UDP_PORT_IS_EXCLUSIVE();
        Fleet fleet(3, true, traits);
        QVERIFY(!fleet.sims.empty());
        WindowRun run(fleet, 1, {});
        SimHarness& sim = *fleet.sims.at(0);
        QVERIFY(QTest::qWaitFor([&] { return run.view.Reached(0, stage); }, kRunTimeoutMs));
        // The search tries each speed on a link of its own: a stop at once ends it at the one it is on.
        QVERIFY(QTest::qWaitFor([&] { return sim.Server().AcceptedCount() > 0; }, kRunTimeoutMs));
        const int links = sim.Server().AcceptedCount();
        for (int n = 1; n <= stops; ++n) run.Roll().Stop(n, QStringLiteral("stop %1").arg(n));
        QVERIFY(run.Wait());
        if (stops == 2)
            QVERIFY2(sim.Server().AcceptedCount() <= links + 1, qPrintable(QString::number(links)));
        const QList<HostResult> rows = run.Finish();
        QCOMPARE(rows.at(0).ResultText(), first);
        QCOMPARE(run.view.ended.value(0).ResultText(), first);
        for (int i = 1; i < 3; ++i) {
            QCOMPARE(rows.at(i).outcome, Outcome::NotStarted);
            QCOMPARE(fleet.sims.at(i)->Server().AcceptedCount(), 0);
        }
        QCOMPARE(run.view.notices.value(0), QStringLiteral("stop 1"));
        if (stage == kWrite) {
            QCOMPARE(sim.Flash().ProgramComplete(), stops == 1);
        } else {  // stopped before program mode: the R/W runs its old firmware as it did
            QCOMPARE(sim.Rw().CurrentMode(), SimRw::Mode::Application);
            QVERIFY(Updated(sim.Flash().Data()) != Updated(EmbeddedFirmwareImage()));
        }
    }
};

QTEST_GUILESS_MAIN(TestRollout)
#include "tst_rollout.moc"
