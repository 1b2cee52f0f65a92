// One copy of the tool per machine and network: a command line started while the first copy runs
// in turn (between its speed changes, when no socket holds the UDP port), or while a window is
// open, is refused before it touches anything, and told which process holds the port; the first
// copy ends OK.

#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <memory>

#include "CliRunner.h"
#include "FormUnderTest.h"
#include "SimHarness.h"
#include "TestController.h"
#include "image/EmbeddedImage.h"
#include "xport/ConfigurationPortGuard.h"

namespace {

constexpr int kRunTimeoutMs = 90000;
const QString kSecondAddress = QStringLiteral("127.0.0.3");

QStringList UpdateArgs(const QString& address, quint16 port) {
    return QStringList{QStringLiteral("update"), QStringLiteral("--host"), address} + CliLinkArgs(port);
}

}  // namespace

class TestOneCopy : public QObject {
    Q_OBJECT

    std::unique_ptr<CliDataHome> m_data;

  private slots:
    void initTestCase() {
        SKIP_WHERE_UDP_PORT_IS_EXCLUSIVE();
        QVERIFY2(QFile::exists(CliPath()), qPrintable(CliPath()));
    }
    void init() { m_data = std::make_unique<CliDataHome>(); }

    void secondCopyWhileTheFirstWrites() {
        SimHarness first(SlowWriterOptions(QString::fromLatin1(kSimAddress), 0));
        QVERIFY2(first.Start(), qPrintable(first.ErrorString()));
        SimHarness second(SlowWriterOptions(kSecondAddress, first.Port()));
        QVERIFY2(second.Start(), qPrintable(second.ErrorString()));
        int secondDatagrams = 0;
        connect(second.XPort(), &SimXPortConfig::DatagramReceived, this, [&] { ++secondDatagrams; });

        QProcess running;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VQ7_TEST_PAUSE_MS"), QString::number(kTestPauseMs));
        running.setProcessEnvironment(env);
        QString out;
        QEventLoop writing;
        connect(&running, &QProcess::readyReadStandardOutput, &writing, [&] {
            out += QString::fromUtf8(running.readAllStandardOutput());
            // The erase is done and the pages go out: the device server's speed was changed twice
            // and will be once more at the end.
            if (out.contains(QStringLiteral("イレース")))
                writing.quit();
        });
        connect(&running, &QProcess::finished, &writing, &QEventLoop::quit);
        QTimer::singleShot(kRunTimeoutMs, &writing, &QEventLoop::quit);
        running.start(CliPath(), UpdateArgs(QString::fromLatin1(kSimAddress), first.Port()));
        writing.exec();
        QVERIFY2(running.state() == QProcess::Running, qPrintable(out));

        const CliRun refused = RunCli(UpdateArgs(kSecondAddress, first.Port()), kRunTimeoutMs);

        QVERIFY2(refused.finished && refused.exitCode == 1, qPrintable(refused.Describe()));
        const QString holder =
            QStringLiteral("(%1, PID %2)").arg(QFileInfo(CliPath()).fileName()).arg(running.processId());
        QVERIFY2(
            refused.err.contains(
                QStringLiteral("UDP port %1 is held by another program %2").arg(TestUdpPort()).arg(holder)),
            qPrintable(refused.err));
        QCOMPARE(secondDatagrams, 0);
        QCOMPARE(second.Server().AcceptedCount(), 0);

        QEventLoop ending;
        connect(&running, &QProcess::finished, &ending, &QEventLoop::quit);
        QTimer::singleShot(kRunTimeoutMs, &ending, &QEventLoop::quit);
        if (running.state() != QProcess::NotRunning)
            ending.exec();
        out += QString::fromUtf8(running.readAllStandardOutput());
        QVERIFY2(running.state() == QProcess::NotRunning && running.exitCode() == 0, qPrintable(out));
        QVERIFY(out.endsWith(QStringLiteral("結果: OK\n")));
        QVERIFY(Updated(first.Flash().Data()) == Updated(EmbeddedFirmwareImage()));
    }

    // The window holds the port from its start-up search until it closes.
    void commandLineBesideTheWindow() {
        SimHarness windowSim(TestSimOptions());
        QVERIFY2(windowSim.Start(), qPrintable(windowSim.ErrorString()));
        SimHarness cliSim(SlowWriterOptions(kSecondAddress, windowSim.Port()));
        QVERIFY2(cliSim.Start(), qPrintable(cliSim.ErrorString()));
        auto window = std::make_unique<FormUnderTest>(windowSim.Para(), 0);
        QVERIFY(window->Show());
        QVERIFY(!window->MemoLines().join(QString()).contains(QStringLiteral("接続エラー")));

        const CliRun refused = RunCli(UpdateArgs(kSecondAddress, windowSim.Port()), kRunTimeoutMs);
        const QString holder = QStringLiteral("(%1, PID %2)")
                                   .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName())
                                   .arg(QCoreApplication::applicationPid());
        QVERIFY2(refused.finished && refused.exitCode == 1 && refused.err.contains(holder),
                 qPrintable(refused.Describe()));
        QCOMPARE(cliSim.Server().AcceptedCount(), 0);

        window->form.close();
        const CliRun after = RunCli(UpdateArgs(kSecondAddress, windowSim.Port()), kRunTimeoutMs);
        QVERIFY2(after.finished && after.exitCode == 0, qPrintable(after.Describe()));
    }

    // A window started while a command line runs says which program holds the port, and sends
    // nothing to its device server.
    void windowBesideTheCommandLine() {
        SimHarness sim(TestSimOptions());
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        int datagrams = 0;
        connect(sim.XPort(), &SimXPortConfig::DatagramReceived, this, [&] { ++datagrams; });
        // Its search of a device server that is not there holds the port for many seconds.
        QProcess running;
        running.start(CliPath(), UpdateArgs(QStringLiteral("127.0.0.9"), sim.Port()));
        const QString holder =
            QStringLiteral("（%1, PID %2）").arg(QFileInfo(CliPath()).fileName()).arg(running.processId());
        QTRY_VERIFY_WITH_TIMEOUT(
            ConfigurationPortGuard::Holder().contains(QString::number(running.processId())), kRunTimeoutMs);

        FormUnderTest window(sim.Para(), 0);
        QVERIFY(window.Show());

        running.kill();
        running.waitForFinished();
        const QString line = QStringLiteral(
                                 "UDP %1番ポートは別のプログラム%2が使用中です。"
                                 "そのプログラムを終了してから、やり直してください。")
                                 .arg(TestUdpPort())
                                 .arg(holder);
        QVERIFY2(window.MemoLines().contains(line), qPrintable(window.MemoLines().join(QLatin1Char('\n'))));
        QCOMPARE(datagrams, 0);
    }
};

QTEST_MAIN(TestOneCopy)
#include "tst_onecopy.moc"
