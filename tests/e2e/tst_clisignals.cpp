// The command line under the ways shells start it: a signal that was ignored at its start (SIGHUP
// under nohup, SIGINT in a background job) stays ignored, one that was not still interrupts the
// run; and a reader of its output that has gone leaves the run's exit status as it was.

#include <QFileInfo>
#include <QTest>

#include <csignal>
#include <memory>
#include <vector>

#include "CliRunner.h"
#include "SimHarness.h"
#include "image/EmbeddedImage.h"

namespace {

constexpr int kRunTimeoutMs = 90000;
const QString kInterrupted = QStringLiteral("interrupted:");

// Two R/Ws updated in turn: an interrupt during the first leaves the second not started.
struct TwoInTurn {
    TwoInTurn() {
        sims.push_back(std::make_unique<SimHarness>(SlowWriterOptions(QString::fromLatin1(kSimAddress), 0)));
        if (!sims.back()->Start())
            return;
        sims.push_back(std::make_unique<SimHarness>(SlowWriterOptions(QStringLiteral("127.0.0.3"), Port())));
        started = sims.back()->Start();
    }
    quint16 Port() const { return sims.front()->Port(); }
    QStringList Args() const {
        return QStringList{QStringLiteral("update"), QStringLiteral("--host"),
                           QString::fromLatin1(kSimAddress), QStringLiteral("--host"),
                           QStringLiteral("127.0.0.3")} +
               CliLinkArgs(Port());
    }

    std::vector<std::unique_ptr<SimHarness>> sims;
    bool started = false;
};

// A shell that starts the program (its path and arguments follow) as `shell` would.
QStringList Shell(const QString& script) {
    return {QStringLiteral("/bin/sh"), QStringLiteral("-c"), script};
}

}  // namespace

class TestCliSignals : public QObject {
    Q_OBJECT

    std::unique_ptr<CliDataHome> m_data;

  private slots:
    void initTestCase() {
#ifdef Q_OS_WIN
        QSKIP("POSIX signals and shells");
#endif
        QVERIFY2(QFile::exists(CliPath()), qPrintable(CliPath()));
    }
    void init() {
        m_data = std::make_unique<CliDataHome>();
    }

    void ignoredAtStart_data() {
        QTest::addColumn<QString>("start");  // how the shell starts the program
        QTest::addColumn<int>("signal");     // sent while the first R/W is written
        QTest::addColumn<int>("exitCode");
        // `trap '' SIG` is what nohup does for SIGHUP and a shell for a background job's SIGINT:
        // the signal is ignored, and stays so across exec.
        const QString nohup = QStringLiteral("trap '' HUP; exec \"$0\" \"$@\"");
        const QString background = QStringLiteral("trap '' INT; exec \"$0\" \"$@\"");
        const QString plain = QStringLiteral("exec \"$0\" \"$@\"");
        QTest::newRow("SIGHUP under nohup") << nohup << int(SIGHUP) << 0;
        QTest::newRow("SIGINT in a background job") << background << int(SIGINT) << 0;
        QTest::newRow("SIGINT under nohup") << nohup << int(SIGINT) << 3;
        QTest::newRow("SIGHUP, started plainly") << plain << int(SIGHUP) << 3;
    }
    void ignoredAtStart() {
        QFETCH(QString, start);
        QFETCH(int, signal);
        QFETCH(int, exitCode);
        TwoInTurn fleet;
        QVERIFY(fleet.started);
        CliRunSetup setup;
        setup.timeoutMs = kRunTimeoutMs;
        setup.wrapper = Shell(start);
        setup.signalsToSend = {
            {signal, [](const QString& out) { return out.contains(QStringLiteral("イレース")); }}};

        const CliRun run = RunCli(fleet.Args(), setup);

        QVERIFY2(run.finished && run.exitCode == exitCode, qPrintable(run.Describe()));
        QCOMPARE(run.err.contains(kInterrupted), exitCode != 0);
        QCOMPARE(fleet.sims.back()->Server().AcceptedCount() > 0, exitCode == 0);
    }

    // The reader went away at once (`| true`): every write fails, the last line too, and the
    // program still ends with its run's own status.
    void readerOfTheOutputGone() {
        const QString bash = QStringLiteral("/bin/bash");
        if (!QFileInfo::exists(bash))
            QSKIP("needs bash for the pipeline's exit status");
        SimHarness sim(TestSimOptions());
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        CliRunSetup setup;
        setup.timeoutMs = kRunTimeoutMs;
        setup.wrapper = {bash, QStringLiteral("-c"),
                         QStringLiteral("\"$0\" \"$@\" | true; exit \"${PIPESTATUS[0]}\"")};

        const CliRun run = RunCli(QStringList{QStringLiteral("update"), QStringLiteral("--host"),
                                              QString::fromLatin1(kSimAddress)} +
                                      CliLinkArgs(sim.Port()),
                                  setup);

        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.Describe()));
        QVERIFY(Updated(sim.Flash().Data()) == Updated(EmbeddedFirmwareImage()));
    }
};

QTEST_GUILESS_MAIN(TestCliSignals)
#include "tst_clisignals.moc"
