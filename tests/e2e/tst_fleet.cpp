// Fleet updates from the command line: the real vq7update-cli updating several in-process
// simulators at once (127.0.0.2 to 127.0.0.5), its outputs, and its refusals of bad host lists.

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <vector>

#include "CliRunner.h"
#include "SimHarness.h"
#include "image/EmbeddedImage.h"
#include "workflow/FirmUpdate.h"

namespace {

constexpr int kRunTimeoutMs = 120000;
constexpr int kFleet = 4;
constexpr int kFaulty = 2;  // 127.0.0.4 drops its link while being written
const QByteArray kBom = "\xEF\xBB\xBF";

QString Address(int i) {
    return QStringLiteral("127.0.0.%1").arg(2 + i);
}

QString Describe(const CliRun& run) {
    return QStringLiteral("exit %1\n--- stdout\n%2--- stderr\n%3").arg(run.exitCode).arg(run.out, run.err);
}

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QString& text) {
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(text.toUtf8());
    return f.fileName();
}

// Simulators on 127.0.0.2 up, all on the first one's TCP port; `options(i)` may change device i's.
template <typename Adjust>
std::vector<std::unique_ptr<SimHarness>> StartFleet(int count, Adjust adjust) {
    std::vector<std::unique_ptr<SimHarness>> sims;
    for (int i = 0; i < count; ++i) {
        SimOptions options = TestSimOptions();
        options.server.address = QHostAddress(Address(i));
        if (i > 0)
            options.server.port = sims.front()->Port();  // one --port for every host
        adjust(i, options);
        sims.push_back(std::make_unique<SimHarness>(options));
        if (!sims.back()->Start())
            return {};
        FillOldFirmware(sims.back()->Flash());
    }
    return sims;
}

QStringList FleetArgs(int count, quint16 port) {
    QStringList args{QStringLiteral("update")};
    for (int i = 0; i < count; ++i) args << QStringLiteral("--host") << Address(i);
    return args + QStringList{QStringLiteral("--parallel"),   QString::number(count),
                              QStringLiteral("--port"),       QString::number(port),
                              QStringLiteral("--udp-port"),   QString::number(TestUdpPort()),
                              QStringLiteral("--reset-wait"), QStringLiteral("100")};
}

// The program on a pseudo-terminal of its own while the in-process simulators keep answering:
// everything the terminal received.
QByteArray RunOnTerminal(const QStringList& args, int timeoutMs) {
    winsize size{};
    size.ws_col = 120;
    size.ws_row = 40;
    int master = -1;
    const QByteArray path = CliPath().toLocal8Bit();
    std::vector<QByteArray> texts{path};
    for (const QString& a : args) texts.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& t : texts) argv.push_back(t.data());
    argv.push_back(nullptr);
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        execv(path.constData(), argv.data());
        _exit(127);
    }
    QByteArray out;
    if (pid < 0)
        return out;
    QEventLoop loop;
    QSocketNotifier notifier(master, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
        char buf[4096];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, n);
        } else {  // the program has ended and the terminal closed
            notifier.setEnabled(false);
            loop.quit();
        }
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    ::kill(pid, SIGKILL);  // only if it overran its time
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    return out;
}

}  // namespace

class TestFleet : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { QVERIFY2(QFile::exists(CliPath()), qPrintable(CliPath())); }

    // Four R/Ws at once, one of which drops its link while being written: three end OK with the
    // image in their flash, the fourth NG at the write with its own guidance; every output says so.
    void fourAtOnce() {
        const auto sims = StartFleet(kFleet, [](int i, SimOptions& o) {
            if (i == kFaulty)
                o.boot.dropLinkAtPage = 50;
        });
        QCOMPARE(int(sims.size()), kFleet);
        const quint16 port = sims.front()->Port();

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString hosts =
            WriteFile(dir, QStringLiteral("hosts.txt"),
                      QStringLiteral("# after the --host ones\n%1\n\n%2:%3   # its own port\n")
                          .arg(Address(2), Address(3))
                          .arg(port));
        const QString report = dir.filePath(QStringLiteral("fleet.csv"));
        const QString logs = dir.filePath(QStringLiteral("logs"));
        const CliRun run = RunCli(
            {QStringLiteral("update"), QStringLiteral("--hosts"), hosts, QStringLiteral("--host"), Address(0),
             QStringLiteral("--host"), Address(1), QStringLiteral("--parallel"), QString::number(kFleet),
             QStringLiteral("--port"), QString::number(port), QStringLiteral("--udp-port"),
             QString::number(TestUdpPort()), QStringLiteral("--reset-wait"), QStringLiteral("100"),
             QStringLiteral("--report"), report, QStringLiteral("--log-dir"), logs},
            kRunTimeoutMs);
        QVERIFY2(run.finished && run.exitCode == 1, qPrintable(Describe(run)));
        QVERIFY(run.out.endsWith(QStringLiteral("結果: NG\n")));

        for (int i = 0; i < kFleet; ++i) {
            const bool updated = Updated(sims[i]->Flash().Data()) == Updated(EmbeddedFirmwareImage());
            QVERIFY2(updated == (i != kFaulty), qPrintable(Address(i)));
        }

        // Piped: whole lines, each under its host, up to the summary table.
        const QStringList lines = run.out.split(QLatin1Char('\n'));
        const qsizetype table = lines.indexOf(QRegularExpression(QStringLiteral("host +result +stage .*")));
        QVERIFY2(table > 1 && lines.at(table - 1).isEmpty(), qPrintable(run.out));
        static const QRegularExpression kPrefixed(QStringLiteral("^127\\.0\\.0\\.[2-5]: "));
        for (qsizetype i = 0; i < table - 1; ++i)
            QVERIFY2(lines.at(i).contains(kPrefixed), qPrintable(lines.at(i)));
        const QString ng = Address(kFaulty) + QStringLiteral(": ");
        QVERIFY(lines.contains(ng + StageResultLine(QStringLiteral("ライト"), false)));
        for (const QString& guidance : FailureGuidance(3))
            QVERIFY2(lines.contains(ng + guidance), qPrintable(guidance));
        QVERIFY(lines.filter(QStringLiteral("アップデートが正常に終了しました。")).size() == kFleet - 1);
        QVERIFY(run.out.contains(QRegularExpression(QStringLiteral("\ntotal [0-9.]+s\n"))));

        // The report: a byte-order mark, a header, one row per R/W in the order given.
        QFile csv(report);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QByteArray bytes = csv.readAll();
        QVERIFY(bytes.startsWith(kBom));
        const QStringList rows =
            QString::fromUtf8(bytes.mid(kBom.size())).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), kFleet + 1);
        QCOMPARE(rows.first(), QStringLiteral("host,port,model,rom_version_before,rom_version_after,result,"
                                              "failed_stage,start,end,seconds"));
        for (int i = 0; i < kFleet; ++i) {
            const QStringList f = rows.at(i + 1).split(QLatin1Char(','));
            QCOMPARE(f.size(), 10);
            QCOMPARE(f.mid(0, 4), (QStringList{Address(i), QString::number(port), QStringLiteral("N417W4"),
                                               QStringLiteral("1.00.0000")}));
            if (i == kFaulty)
                QCOMPARE(f.mid(4, 3),
                         (QStringList{QString(), QStringLiteral("NG"), QStringLiteral("ライト")}));
            else
                QCOMPARE(f.mid(4, 3),
                         (QStringList{QStringLiteral("1.01.0000"), QStringLiteral("OK"), QString()}));
            QVERIFY(f.at(9).toDouble() > 0);
        }

        // One full log per R/W, named by host and start time, debug lines and timestamps included.
        const QStringList files = QDir(logs).entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
        QCOMPARE(files.size(), kFleet);
        static const QRegularExpression kStamp(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "));
        for (int i = 0; i < kFleet; ++i) {
            QVERIFY2(files.at(i).startsWith(Address(i) + QLatin1Char('_')), qPrintable(files.at(i)));
            QFile log(QDir(logs).filePath(files.at(i)));
            QVERIFY(log.open(QIODevice::ReadOnly));
            const QStringList logLines =
                QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QVERIFY(!logLines.isEmpty());
            for (const QString& l : logLines) QVERIFY2(l.contains(kStamp), qPrintable(l));
            // Shown only with --debug, kept in the file all the same.
            QVERIFY(!logLines.filter(QStringLiteral("SPEED :")).isEmpty());
            QVERIFY(!run.out.contains(QStringLiteral("SPEED :")));
        }
    }

    // On a terminal: the log lines scroll above one line per R/W, redrawn in place, which ends
    // saying OK or NG with the stage.
    void terminal() {
        const auto sims = StartFleet(2, [](int i, SimOptions& o) {
            if (i == 1)
                o.boot.refusePage = 30;
        });
        QCOMPARE(int(sims.size()), 2);
        const QString out =
            QString::fromUtf8(RunOnTerminal(FleetArgs(2, sims.front()->Port()), kRunTimeoutMs));
        const qsizetype table = out.indexOf(QStringLiteral("\r\nhost "));
        QVERIFY2(table > 0 && out.endsWith(QStringLiteral("結果: NG\r\n")), qPrintable(out));
        // Back up two lines and clear from there: the block's redraw.
        const QString redraw = QStringLiteral("\x1b[2F\x1b[J");
        QVERIFY(out.count(redraw) > 2);
        const qsizetype last = out.lastIndexOf(redraw, table) + redraw.size();
        const QStringList rows =
            out.mid(last, table - last).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 2);
        QVERIFY2(rows.at(0).startsWith(Address(0)) && rows.at(0).simplified().endsWith(QStringLiteral(" OK")),
                 qPrintable(rows.at(0)));
        QVERIFY2(rows.at(1).startsWith(Address(1)) &&
                     rows.at(1).simplified().endsWith(QStringLiteral("NG ライト")),
                 qPrintable(rows.at(1)));
        QVERIFY(out.contains(Address(1) + QStringLiteral(": ") +
                             StageResultLine(QStringLiteral("ライト"), false)));
    }

    // Host lists refused before any R/W is touched, each with the reason (and the line at fault).
    void usageErrors_data() {
        QTest::addColumn<QString>("hostsFile");  // null: no such file
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("message");
        const QString first = QStringLiteral("127.0.0.2\n");
        QTest::newRow("no address") << first + QStringLiteral("# next\nfoo\n") << QStringList()
                                    << QStringLiteral("hosts.txt:3: ");
        QTest::newRow("port out of range")
            << QStringLiteral("127.0.0.2:70000\n") << QStringList() << QStringLiteral("hosts.txt:1: ");
        QTest::newRow("two ports") << first + QStringLiteral("127.0.0.3:1:2\n") << QStringList()
                                   << QStringLiteral("hosts.txt:2: ");
        QTest::newRow("same address twice")
            << first << QStringList{QStringLiteral("--host"), QStringLiteral("127.0.0.2")}
            << QStringLiteral("the same address twice: 127.0.0.2");
        QTest::newRow("no file") << QString() << QStringList() << QStringLiteral("cannot read");
        QTest::newRow("--parallel 0")
            << first << QStringList{QStringLiteral("--parallel"), QStringLiteral("0")}
            << QStringLiteral("--parallel");
    }

    void usageErrors() {
        QFETCH(QString, hostsFile);
        QFETCH(QStringList, extra);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = hostsFile.isNull() ? dir.filePath(QStringLiteral("hosts.txt"))
                                                : WriteFile(dir, QStringLiteral("hosts.txt"), hostsFile);
        const CliRun run = RunCli(
            QStringList{QStringLiteral("update"), QStringLiteral("--hosts"), path} + extra, kRunTimeoutMs);
        QVERIFY2(run.finished && run.exitCode == 2, qPrintable(Describe(run)));
        QVERIFY2(run.err.contains(message), qPrintable(Describe(run)));
        QVERIFY(run.out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFleet)
#include "tst_fleet.moc"
