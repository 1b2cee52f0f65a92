// Fleet updates from the command line: the real vq7update-cli updating several in-process
// simulators (127.0.0.2 up), in turn or at once: its outputs and report, its interrupts, its
// roll-out policy, and its refusals of bad host lists.

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <vector>

#include "CliRunner.h"
#include "FleetSims.h"
#include "SimHarness.h"
#include "TestController.h"
#include "controller/TFlashWrRXCont.h"
#include "image/EmbeddedImage.h"
#include "workflow/FirmUpdate.h"
#include "xport/ConfigurationPortGuard.h"

namespace {

constexpr int kRunTimeoutMs = 120000;
constexpr int kFleet = 4;
constexpr int kFaulty = 2;  // 127.0.0.4 drops its link while being written
const QByteArray kBom = "\xEF\xBB\xBF";
const QString kNewVersion = QStringLiteral("1.01.0000");  // the simulator's after an update
const QString kAgain = QStringLiteral("press Ctrl+C again to stop at once");
const QStringList kReportColumns = {QStringLiteral("host"),
                                    QStringLiteral("port"),
                                    QStringLiteral("model"),
                                    QStringLiteral("rom_version_before"),
                                    QStringLiteral("rom_version_after"),
                                    QStringLiteral("result"),
                                    QStringLiteral("failed_stage"),
                                    QStringLiteral("start"),
                                    QStringLiteral("end"),
                                    QStringLiteral("seconds"),
                                    QStringLiteral("image_crc"),
                                    QStringLiteral("image_sha256"),
                                    QStringLiteral("expected_version")};

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QString& text) {
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(text.toUtf8());
    return f.fileName();
}

QStringList FleetArgs(int count, quint16 port) {
    QStringList args{QStringLiteral("update")};
    for (int i = 0; i < count; ++i) args << QStringLiteral("--host") << FleetAddress(i);
    return args + QStringList{QStringLiteral("--parallel"), QString::number(count)} + CliLinkArgs(port);
}

// A fleet with a report file: the simulators, each one's flash before the run, and the program's
// arguments for `parallel` at once.
struct ReportedFleet {
    template <typename Adjust>
    ReportedFleet(int hosts, int parallel, const QStringList& extra, Adjust adjust)
        : sims(StartFleetSims(hosts, adjust)), report(dir.filePath(QStringLiteral("report.csv"))) {
        for (const auto& sim : sims) old.push_back(sim->Flash().Data());
        if (sims.empty())
            return;
        args =
            FleetArgs(hosts, sims.front()->Port()) + extra + QStringList{QStringLiteral("--report"), report};
        args[args.indexOf(QStringLiteral("--parallel")) + 1] = QString::number(parallel);
    }

    QTemporaryDir dir;
    std::vector<std::unique_ptr<SimHarness>> sims;
    std::vector<QByteArray> old;
    QString report;
    QStringList args;
};

// The rows of a --report file by host address, each field under its column's name.
using ReportRow = QHash<QString, QString>;
struct Report {
    bool bom = false;
    QStringList header;
    QStringList order;  // the hosts in the order of their rows
    QHash<QString, ReportRow> rows;
    // "OK", "NG ライト", "not started", ...: the result and the stage, as the table shows them.
    QString Result(const QString& host) const {
        const ReportRow r = rows.value(host);
        const QString stage = r.value(QStringLiteral("failed_stage"));
        return r.value(QStringLiteral("result")) + (stage.isEmpty() ? QString() : QLatin1Char(' ') + stage);
    }
};

Report ReadReport(const QString& path) {
    Report report;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return report;
    QByteArray bytes = f.readAll();
    report.bom = bytes.startsWith(kBom);
    const QStringList lines = QString::fromUtf8(bytes.mid(report.bom ? kBom.size() : 0))
                                  .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return report;
    report.header = lines.first().split(QLatin1Char(','));
    for (const QString& line : lines.mid(1)) {
        const QStringList fields = line.split(QLatin1Char(','));
        ReportRow row;
        for (int c = 0; c < report.header.size(); ++c) row.insert(report.header.at(c), fields.value(c));
        row.insert(QStringLiteral("#fields"), QString::number(fields.size()));
        report.order << row.value(QStringLiteral("host"));
        report.rows.insert(row.value(QStringLiteral("host")), row);
    }
    return report;
}

// The program on a pseudo-terminal of its own, `rows` lines high, while the in-process simulators
// keep answering: everything the terminal received.
QByteArray RunOnTerminal(const QStringList& args, int timeoutMs, int rows = 40) {
    winsize size{};
    size.ws_col = 120;
    size.ws_row = quint16(rows);
    int master = -1;
    const QByteArray path = CliPath().toLocal8Bit();
    std::vector<QByteArray> texts{path};
    for (const QString& a : args) texts.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& t : texts) argv.push_back(t.data());
    argv.push_back(nullptr);
    // The tests' short pauses, as CliRunner gives them; made before the fork, which only execs.
    QByteArray pauses = "VQ7_TEST_PAUSE_MS=" + QByteArray::number(kTestPauseMs);
    std::vector<char*> envp{pauses.data()};
    for (char** e = environ; *e; ++e)
        if (!QByteArray(*e).startsWith("VQ7_TEST_PAUSE_MS="))
            envp.push_back(*e);
    envp.push_back(nullptr);
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        execve(path.constData(), argv.data(), envp.data());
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

// The report's header line, without its line end.
QString ReportFileHeader() {
    return kReportColumns.join(QLatin1Char(','));
}

// The image every update writes, as the report names it.
QString ImageCrcText() {
    TFlashWrRXCont cont(nullptr, nullptr, {}, nullptr);
    cont.LoadImageData(EmbeddedFirmwareImage());
    return QStringLiteral("%1").arg(cont.ImageCrc(), 4, 16, QLatin1Char('0')).toUpper();
}

// What an R/W's flash says of its run, after the program ended: the image, untouched, or neither.
void CheckFlash(SimHarness& sim, const QByteArray& old, const QString& result) {
    const QByteArray flash = sim.Flash().Data();
    const QString host = sim.Server().Address().toString();
    if (result == QLatin1String("OK") || result == QLatin1String("NG version")) {
        QVERIFY2(Updated(flash) == Updated(EmbeddedFirmwareImage()), qPrintable(host));
        QVERIFY(sim.Flash().ProgramComplete());
    } else if (result == QLatin1String("not started")) {
        QVERIFY2(sim.Server().AcceptedCount() == 0, qPrintable(host));
        QVERIFY(flash == old);
    } else if (result.startsWith(QLatin1String("interrupted"))) {
        QVERIFY2(!sim.Flash().ProgramComplete(), qPrintable(host));
    } else if (!result.startsWith(QStringLiteral("NG ライト"))) {
        // Checked, skipped, or refused at the check: never in program mode.
        QVERIFY2(flash == old, qPrintable(host));
        QCOMPARE(sim.Rw().CurrentMode(), SimRw::Mode::Application);
    }
}

}  // namespace

class TestFleet : public QObject {
    Q_OBJECT

    std::unique_ptr<CliDataHome> m_data;

  private slots:
    void initTestCase() { QVERIFY2(QFile::exists(CliPath()), qPrintable(CliPath())); }

    // An update one test cut off must not be resumed by the next.
    void init() { m_data = std::make_unique<CliDataHome>(); }

    // Four R/Ws at once, one of which drops its link while being written: three end OK with the
    // image in their flash, the fourth NG at the write with its own guidance; every output says so.
    void fourAtOnce() {
        const auto sims = StartFleetSims(kFleet, [](int i, SimOptions& o) {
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
                          .arg(FleetAddress(2), FleetAddress(3))
                          .arg(port));
        const QString report = dir.filePath(QStringLiteral("fleet.csv"));
        const QString logs = dir.filePath(QStringLiteral("logs"));
        const CliRun run =
            RunCli(QStringList{QStringLiteral("update"), QStringLiteral("--hosts"), hosts,
                               QStringLiteral("--host"), FleetAddress(0), QStringLiteral("--host"),
                               FleetAddress(1), QStringLiteral("--parallel"), QString::number(kFleet),
                               QStringLiteral("--report"), report, QStringLiteral("--log-dir"), logs} +
                       CliLinkArgs(port),
                   kRunTimeoutMs);
        QVERIFY2(run.finished && run.exitCode == 1, qPrintable(run.Describe()));
        QVERIFY(run.out.endsWith(QStringLiteral("結果: NG\n")));

        for (int i = 0; i < kFleet; ++i) {
            const bool updated = Updated(sims[i]->Flash().Data()) == Updated(EmbeddedFirmwareImage());
            QVERIFY2(updated == (i != kFaulty), qPrintable(FleetAddress(i)));
        }

        // Piped: whole lines, each under its host, up to the summary table.
        const QStringList lines = run.out.split(QLatin1Char('\n'));
        const qsizetype table = lines.indexOf(QRegularExpression(QStringLiteral("host +result +stage .*")));
        QVERIFY2(table > 1 && lines.at(table - 1).isEmpty(), qPrintable(run.out));
        static const QRegularExpression kPrefixed(QStringLiteral("^127\\.0\\.0\\.[2-5]: "));
        for (qsizetype i = 0; i < table - 1; ++i)
            QVERIFY2(lines.at(i).contains(kPrefixed), qPrintable(lines.at(i)));
        const QString ng = FleetAddress(kFaulty) + QStringLiteral(": ");
        QVERIFY(lines.contains(ng + StageResultLine(QStringLiteral("ライト"), false)));
        for (const QString& guidance : FailureGuidance(3))
            QVERIFY2(lines.contains(ng + guidance), qPrintable(guidance));
        QVERIFY(lines.filter(QStringLiteral("アップデートが正常に終了しました。")).size() == kFleet - 1);
        QVERIFY(run.out.contains(QRegularExpression(QStringLiteral("\ntotal [0-9.]+s\n"))));

        // The report: a byte-order mark, a header, one row per R/W as it ended, every column filled in.
        const Report csv = ReadReport(report);
        QVERIFY(csv.bom);
        QCOMPARE(csv.header, kReportColumns);
        QCOMPARE(csv.rows.size(), kFleet);
        const QString sha256 = QString::fromLatin1(
            QCryptographicHash::hash(EmbeddedFirmwareImage(), QCryptographicHash::Sha256).toHex());
        for (int i = 0; i < kFleet; ++i) {
            const ReportRow r = csv.rows.value(FleetAddress(i));
            QCOMPARE(r.value(QStringLiteral("#fields")).toInt(), kReportColumns.size());
            QCOMPARE(r.value(QStringLiteral("port")), QString::number(port));
            QCOMPARE(r.value(QStringLiteral("model")), QStringLiteral("N417W4"));
            QCOMPARE(r.value(QStringLiteral("rom_version_before")), QStringLiteral("1.00.0000"));
            QCOMPARE(r.value(QStringLiteral("rom_version_after")), i == kFaulty ? QString() : kNewVersion);
            QCOMPARE(csv.Result(FleetAddress(i)),
                     i == kFaulty ? QStringLiteral("NG ライト") : QStringLiteral("OK"));
            QVERIFY(r.value(QStringLiteral("seconds")).toDouble() > 0);
            QVERIFY(!r.value(QStringLiteral("start")).isEmpty() && !r.value(QStringLiteral("end")).isEmpty());
            QCOMPARE(r.value(QStringLiteral("image_crc")), ImageCrcText());
            QCOMPARE(r.value(QStringLiteral("image_sha256")), sha256);
            QCOMPARE(r.value(QStringLiteral("expected_version")), QString());
        }

        // One full log per R/W, named by host and start time, debug lines and timestamps included.
        const QStringList files = QDir(logs).entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
        QCOMPARE(files.size(), kFleet);
        static const QRegularExpression kStamp(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "));
        for (int i = 0; i < kFleet; ++i) {
            QVERIFY2(files.at(i).startsWith(FleetAddress(i) + QLatin1Char('_')), qPrintable(files.at(i)));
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
        const auto sims = StartFleetSims(2, [](int i, SimOptions& o) {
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
        QVERIFY2(
            rows.at(0).startsWith(FleetAddress(0)) && rows.at(0).simplified().endsWith(QStringLiteral(" OK")),
            qPrintable(rows.at(0)));
        QVERIFY2(rows.at(1).startsWith(FleetAddress(1)) &&
                     rows.at(1).simplified().endsWith(QStringLiteral("NG ライト")),
                 qPrintable(rows.at(1)));
        QVERIFY(out.contains(FleetAddress(1) + QStringLiteral(": ") +
                             StageResultLine(QStringLiteral("ライト"), false)));
    }

    // More R/Ws than the window has lines: the block never grows past the window; it holds one line
    // of counts and the running R/Ws, and the R/W that failed says so in a line of its own above.
    void terminalSmallerThanFleet() {
        constexpr int kWindowRows = 5;  // room for a block of three
        const auto sims = StartFleetSims(kFleet, [](int i, SimOptions& o) {
            if (i == kFaulty)
                o.boot.dropLinkAtPage = 50;
        });
        QCOMPARE(int(sims.size()), kFleet);
        QStringList args = FleetArgs(kFleet, sims.front()->Port());
        args[args.indexOf(QStringLiteral("--parallel")) + 1] = QStringLiteral("2");
        const QString out = QString::fromUtf8(RunOnTerminal(args, kRunTimeoutMs, kWindowRows));
        const qsizetype table = out.indexOf(QStringLiteral("\r\nhost "));
        QVERIFY2(table > 0 && out.endsWith(QStringLiteral("結果: NG\r\n")), qPrintable(out));

        static const QRegularExpression kRedraw(QStringLiteral("\x1b\\[(\\d+)F\x1b\\[J"));
        int redraws = 0;
        for (auto it = kRedraw.globalMatch(out); it.hasNext(); ++redraws)
            QVERIFY2(it.next().captured(1).toInt() <= kWindowRows - 2, "a block taller than the window");
        QVERIFY(redraws > 2);
        QVERIFY(out.contains(QStringLiteral("waiting 2  running 2  OK 0  NG 0  skipped 0")));
        // The last block: the counts alone, every R/W having ended.
        const QString lastBlock = out.mid(out.lastIndexOf(QStringLiteral("\x1b[J"), table) + 3,
                                          table - out.lastIndexOf(QStringLiteral("\x1b[J"), table) - 3);
        QCOMPARE(lastBlock.trimmed(), QStringLiteral("waiting 0  running 0  OK 3  NG 1  skipped 0"));
        QVERIFY(out.contains(FleetAddress(kFaulty) + QStringLiteral(": NG ライト\r\n")));
    }

    // Interrupts while R/Ws are being written. Every R/W gets its row; one that never started was
    // not touched at all.
    void interrupts_data() {
        QTest::addColumn<int>("hosts");
        QTest::addColumn<int>("parallel");
        QTest::addColumn<QList<int>>("signalList");
        QTest::addColumn<QStringList>("expected");  // each host's result, in the report's words
        QTest::addColumn<int>("exitCode");

        const QString ok = QStringLiteral("OK");
        const QString notStarted = QStringLiteral("not started");
        const QString writing = QStringLiteral("interrupted ライト");
        const QStringList twoOfFour{ok, ok, notStarted, notStarted};
        QTest::newRow("SIGINT, four at two at once") << 4 << 2 << QList<int>{SIGINT} << twoOfFour << 3;
        QTest::newRow("SIGTERM, four at two at once") << 4 << 2 << QList<int>{SIGTERM} << twoOfFour << 3;
        QTest::newRow("SIGHUP, four at two at once") << 4 << 2 << QList<int>{SIGHUP} << twoOfFour << 3;
        QTest::newRow("SIGINT twice, four at two at once")
            << 4 << 2 << QList<int>{SIGINT, SIGINT} << QStringList{writing, writing, notStarted, notStarted}
            << 3;
        QTest::newRow("SIGINT, two in turn")
            << 2 << 1 << QList<int>{SIGINT} << QStringList{ok, notStarted} << 3;
        QTest::newRow("SIGINT, one R/W") << 1 << 1 << QList<int>{SIGINT} << QStringList{ok} << 0;
        QTest::newRow("SIGINT twice, one R/W")
            << 1 << 1 << QList<int>{SIGINT, SIGINT} << QStringList{writing} << 3;
    }

    void interrupts() {
        QFETCH(int, hosts);
        QFETCH(int, parallel);
        QFETCH(QList<int>, signalList);
        QFETCH(QStringList, expected);
        QFETCH(int, exitCode);

        ReportedFleet fleet(hosts, parallel, {},
                            [](int, SimOptions& o) { ApplyTraits(QStringLiteral("slowWrite"), o); });
        QCOMPARE(int(fleet.sims.size()), hosts);
        const auto& sims = fleet.sims;
        const auto& old = fleet.old;
        const QString& report = fleet.report;
        const QStringList& args = fleet.args;

        CliRunSetup setup;
        setup.timeoutMs = kRunTimeoutMs;
        // The first once every R/W that runs first has erased its flash and is being written; the
        // others once the program has said what a second one does.
        const QString erased = StageResultLine(QStringLiteral("イレース"), true);
        for (int i = 0; i < signalList.size(); ++i)
            setup.signalsToSend.append({signalList.at(i), [&, i](const QString& output) {
                                            return i == 0 ? output.count(erased) >= parallel
                                                          : output.contains(kAgain);
                                        }});
        const CliRun run = RunCli(args, setup);

        QVERIFY2(run.finished && run.exitCode == exitCode, qPrintable(run.Describe()));
        QCOMPARE(run.err.count(kAgain), 1);
        QVERIFY(
            run.out.endsWith(exitCode == 0 ? QStringLiteral("結果: OK\n") : QStringLiteral("結果: NG\n")));
        if (hosts > 1)
            QVERIFY2(run.out.contains(QRegularExpression(QStringLiteral("\nhost +result +stage "))),
                     qPrintable(run.out));
        const Report csv = ReadReport(report);
        QCOMPARE(csv.rows.size(), hosts);
        for (int i = 0; i < hosts; ++i) {
            QCOMPARE(csv.Result(FleetAddress(i)), expected.at(i));
            CheckFlash(*sims[i], old[i], expected.at(i));
            if (expected.at(i).startsWith(QLatin1String("interrupted")))
                QVERIFY(run.err.contains(QStringLiteral(": interrupted at ライト: ")));
        }
    }

    // The roll-out policy, R/W by R/W: what each one's row says, and that the R/Ws the policy left
    // alone were not touched.
    void policies_data() {
        QTest::addColumn<int>("parallel");
        QTest::addColumn<QStringList>("devices");  // one trait list per host (Apply)
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("exitCode");

        const QString ok = QStringLiteral("OK");
        const QString notStarted = QStringLiteral("not started");
        const QString writeNg = QStringLiteral("NG ライト");
        const QString refused = QStringLiteral("refusePage=30");
        const QString there = QStringLiteral("romVersion=") + kNewVersion;
        const QStringList expect{QStringLiteral("--expect-version"), kNewVersion};
        QTest::newRow("canary 1 fails: no other R/W is touched")
            << 2 << QStringList{refused, {}, {}, {}}
            << QStringList{QStringLiteral("--canary"), QStringLiteral("1")}
            << QStringList{writeNg, notStarted, notStarted, notStarted} << 3;
        QTest::newRow("canary 1 already there (SKIP): it proved nothing, no other R/W is touched")
            << 1 << QStringList{there, {}, {}}
            << expect + QStringList{QStringLiteral("--canary"), QStringLiteral("1")}
            << QStringList{QStringLiteral("SKIP"), notStarted, notStarted} << 3;
        QTest::newRow("canary 2 pass: the others follow")
            << 2 << QStringList{{}, {}, {}, {}}
            << QStringList{QStringLiteral("--canary"), QStringLiteral("2")} << QStringList{ok, ok, ok, ok}
            << 0;
        QTest::newRow("max-failures 1, in turn")
            << 1 << QStringList{refused, {}, {}}
            << QStringList{QStringLiteral("--max-failures"), QStringLiteral("1")}
            << QStringList{writeNg, notStarted, notStarted} << 3;
        QTest::newRow("max-failures 2, in turn")
            << 1 << QStringList{refused, {}, refused, {}}
            << QStringList{QStringLiteral("--max-failures"), QStringLiteral("2")}
            << QStringList{writeNg, ok, writeNg, notStarted} << 3;
        QTest::newRow("max-failures 2, reached by the last")
            << 1 << QStringList{refused, refused}
            << QStringList{QStringLiteral("--max-failures"), QStringLiteral("2")}
            << QStringList{writeNg, writeNg} << 1;
        QTest::newRow("expect-version skips the R/Ws already there")
            << 3 << QStringList{{}, there, {}} << expect << QStringList{ok, QStringLiteral("SKIP"), ok} << 0;
        QTest::newRow("expect-version, another version read back")
            << 1 << QStringList{QStringLiteral("newRomVersion=1.02.0000")} << expect
            << QStringList{QStringLiteral("NG version")} << 1;
        QTest::newRow("--force updates the R/Ws already there")
            << 2 << QStringList{there, {}} << expect + QStringList{QStringLiteral("--force")}
            << QStringList{ok, ok} << 0;
        QTest::newRow("dry run writes nothing")
            << 3 << QStringList{{}, there, QStringLiteral("model=N999Z9")}
            << expect + QStringList{QStringLiteral("--dry-run")}
            << QStringList{QStringLiteral("READY"), QStringLiteral("SKIP"), QStringLiteral("NG check")} << 1;
    }

    void policies() {
        QFETCH(int, parallel);
        QFETCH(QStringList, devices);
        QFETCH(QStringList, extra);
        QFETCH(QStringList, expected);
        QFETCH(int, exitCode);

        const int hosts = int(devices.size());
        ReportedFleet fleet(hosts, parallel, extra,
                            [&](int i, SimOptions& o) { ApplyTraits(devices.at(i), o); });
        QCOMPARE(int(fleet.sims.size()), hosts);
        const auto& sims = fleet.sims;
        const auto& old = fleet.old;
        const QString& report = fleet.report;
        const QStringList& args = fleet.args;

        const CliRun run = RunCli(args, kRunTimeoutMs);

        QVERIFY2(run.finished && run.exitCode == exitCode, qPrintable(run.Describe()));
        const Report csv = ReadReport(report);
        QCOMPARE(csv.rows.size(), hosts);
        for (int i = 0; i < hosts; ++i) {
            QVERIFY2(csv.Result(FleetAddress(i)) == expected.at(i), qPrintable(run.Describe()));
            CheckFlash(*sims[i], old[i], expected.at(i));
            QCOMPARE(csv.rows.value(FleetAddress(i)).value(QStringLiteral("expected_version")),
                     extra.contains(QStringLiteral("--expect-version")) ? kNewVersion : QString());
        }
        if (expected.contains(QStringLiteral("not started")))
            QVERIFY2(run.err.contains(QStringLiteral("not started")) ||
                         run.err.contains(QStringLiteral("no further")),
                     qPrintable(run.err));
    }

    // A second run over the first one's report takes only the R/Ws that did not end well (here one
    // that did not tell its model, now repaired); the others are not touched. A report whose R/Ws
    // all ended well leaves nothing to do.
    void retryFailed() {
        const auto sims = StartFleetSims(3, [](int i, SimOptions& o) { o.app.noModelName = i == 1; });
        QCOMPARE(int(sims.size()), 3);
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("first.csv"));
        const QString second = dir.filePath(QStringLiteral("second.csv"));
        const CliRun run =
            RunCli(FleetArgs(3, sims.front()->Port()) + QStringList{QStringLiteral("--report"), first},
                   kRunTimeoutMs);
        QVERIFY2(run.finished && run.exitCode == 1, qPrintable(run.Describe()));
        QCOMPARE(ReadReport(first).Result(FleetAddress(1)), QStringLiteral("NG check"));

        sims[1]->Rw().ClearFaults();
        QList<int> accepted;
        for (const auto& sim : sims) accepted << sim->Server().AcceptedCount();
        const QStringList retry{QStringLiteral("update"),
                                QStringLiteral("--retry-failed"),
                                first,
                                QStringLiteral("--report"),
                                second,
                                QStringLiteral("--udp-port"),
                                QString::number(TestUdpPort()),
                                QStringLiteral("--reset-wait"),
                                QStringLiteral("100")};
        const CliRun again = RunCli(retry, kRunTimeoutMs);
        QVERIFY2(again.finished && again.exitCode == 0, qPrintable(again.Describe()));
        const Report csv = ReadReport(second);
        QCOMPARE(csv.order, QStringList{FleetAddress(1)});
        QCOMPARE(csv.Result(FleetAddress(1)), QStringLiteral("OK"));
        QVERIFY(Updated(sims[1]->Flash().Data()) == Updated(EmbeddedFirmwareImage()));
        QCOMPARE(sims[0]->Server().AcceptedCount(), accepted.at(0));
        QCOMPARE(sims[2]->Server().AcceptedCount(), accepted.at(2));

        accepted.clear();
        for (const auto& sim : sims) accepted << sim->Server().AcceptedCount();
        QStringList none = retry;
        none[2] = second;
        none[4] = dir.filePath(QStringLiteral("third.csv"));
        const CliRun nothing = RunCli(none, kRunTimeoutMs);
        QVERIFY2(nothing.finished && nothing.exitCode == 0, qPrintable(nothing.Describe()));
        QVERIFY(nothing.err.contains(QStringLiteral("nothing to retry")));
        QCOMPARE(ReadReport(none[4]).header, kReportColumns);
        for (int i = 0; i < 3; ++i) QCOMPARE(sims[i]->Server().AcceptedCount(), accepted.at(i));
    }

    // A run killed (SIGKILL) while its second R/W is written leaves a whole record: the first OK,
    // the second "running", the rest "not started". A retry of it, written to the same path, takes
    // exactly the three without OK, ends them OK, and keeps the first one's row.
    void killedRunRetried() {
        ReportedFleet fleet(4, 1, {},
                            [](int, SimOptions& o) { ApplyTraits(QStringLiteral("slowWrite"), o); });
        QCOMPARE(int(fleet.sims.size()), 4);
        const auto& sims = fleet.sims;
        CliRunSetup setup;
        setup.timeoutMs = kRunTimeoutMs;
        const QString erased = StageResultLine(QStringLiteral("イレース"), true);
        setup.signalsToSend.append(
            {SIGKILL, [&](const QString& output) { return output.count(erased) >= 2; }});
        const CliRun killed = RunCli(fleet.args, setup);
        QVERIFY2(!killed.finished, qPrintable(killed.Describe()));
        const Report before = ReadReport(fleet.report);
        QCOMPARE(before.header, kReportColumns);
        QCOMPARE(before.order,
                 (QStringList{FleetAddress(0), FleetAddress(1), FleetAddress(2), FleetAddress(3)}));
        QCOMPARE(before.Result(FleetAddress(0)), QStringLiteral("OK"));
        QCOMPARE(before.Result(FleetAddress(1)), QStringLiteral("running"));
        QVERIFY(!before.rows.value(FleetAddress(1)).value(QStringLiteral("start")).isEmpty());
        QCOMPARE(before.Result(FleetAddress(2)), QStringLiteral("not started"));
        QCOMPARE(before.Result(FleetAddress(3)), QStringLiteral("not started"));
        QVERIFY(!sims[1]->Flash().ProgramComplete());

        const int firstAccepted = sims[0]->Server().AcceptedCount();
        const CliRun again = RunCli(QStringList{QStringLiteral("update"), QStringLiteral("--retry-failed"),
                                                fleet.report, QStringLiteral("--report"), fleet.report,
                                                QStringLiteral("--parallel"), QStringLiteral("3")} +
                                        CliLinkArgs(sims.front()->Port()),
                                    kRunTimeoutMs);
        QVERIFY2(again.finished && again.exitCode == 0, qPrintable(again.Describe()));
        QCOMPARE(sims[0]->Server().AcceptedCount(), firstAccepted);
        const Report after = ReadReport(fleet.report);
        QCOMPARE(after.rows.size(), 4);
        QCOMPARE(after.rows.value(FleetAddress(0)), before.rows.value(FleetAddress(0)));
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(after.Result(FleetAddress(i)), QStringLiteral("OK"));
            QVERIFY2(Updated(sims[i]->Flash().Data()) == Updated(EmbeddedFirmwareImage()),
                     qPrintable(FleetAddress(i)));
        }
        // The resumed R/W's row: the application never told its model or version before in this run.
        QCOMPARE(after.rows.value(FleetAddress(1)).value(QStringLiteral("model")), QString());
        QCOMPARE(after.rows.value(FleetAddress(1)).value(QStringLiteral("rom_version_before")), QString());
        QCOMPARE(after.rows.value(FleetAddress(1)).value(QStringLiteral("rom_version_after")), kNewVersion);
    }

    // A device's text that a spreadsheet would run as a formula reaches the report harmless.
    void deviceTextInReport() {
        ReportedFleet fleet(1, 1, {QStringLiteral("--dry-run")}, [](int, SimOptions& o) {
            ApplyTraits(QStringLiteral("romVersion=@SUM(A1)"), o);
        });
        QCOMPARE(int(fleet.sims.size()), 1);
        const CliRun run = RunCli(fleet.args, kRunTimeoutMs);
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.Describe()));
        const Report csv = ReadReport(fleet.report);
        QCOMPARE(csv.Result(FleetAddress(0)), QStringLiteral("READY"));
        QCOMPARE(csv.rows.value(FleetAddress(0)).value(QStringLiteral("rom_version_before")),
                 QStringLiteral("'@SUM(A1)"));
    }

    // A retry with another image than the report's: refused, the report left as it was and no R/W
    // touched; with --force, said, and done.
    void retryWithAnotherImage_data() {
        QTest::addColumn<bool>("force");
        QTest::newRow("refused") << false;
        QTest::newRow("--force") << true;
    }
    void retryWithAnotherImage() {
        QFETCH(bool, force);
        const auto sims = StartFleetSims(1, [](int, SimOptions&) {});
        QCOMPARE(int(sims.size()), 1);
        QTemporaryDir dir;
        const QString other = QString(64, QLatin1Char('0'));
        const QString text = QStringLiteral("%1\r\n%2,%3,,,,NG,ライト,,,,0000,%4,\r\n")
                                 .arg(ReportFileHeader(), FleetAddress(0))
                                 .arg(sims.front()->Port())
                                 .arg(other);
        const QString report = WriteFile(dir, QStringLiteral("report.csv"), text);
        QStringList args{QStringLiteral("update"), QStringLiteral("--retry-failed"), report,
                         QStringLiteral("--report"), report};
        if (force)
            args << QStringLiteral("--force");
        const CliRun run = RunCli(args + CliLinkArgs(sims.front()->Port()), kRunTimeoutMs);
        QVERIFY2(run.finished && run.exitCode == (force ? 0 : 2), qPrintable(run.Describe()));
        QVERIFY2(
            run.err.contains(QStringLiteral("was written for another image (image_sha256 %1)").arg(other)),
            qPrintable(run.err));
        if (!force) {
            QCOMPARE(sims.front()->Server().AcceptedCount(), 0);
            QFile f(report);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(f.readAll()), text);
            return;
        }
        QCOMPARE(ReadReport(report).Result(FleetAddress(0)), QStringLiteral("OK"));
        QVERIFY(Updated(sims.front()->Flash().Data()) == Updated(EmbeddedFirmwareImage()));
    }

    // The report on a disk that fills up, from the start or while the R/Ws are updated (a long
    // expected version makes the first record fill most of the only page, so that the next one,
    // written beside it before it takes its place, finds no room): a message that names the file,
    // and a status that is not 0; the table on standard output still has every R/W.
    void reportOnFullDisk_data() {
        QTest::addColumn<bool>("fullFromStart");
        QTest::newRow("full before the run") << true;
        QTest::newRow("full during the run") << false;
    }

    void reportOnFullDisk() {
        QFETCH(bool, fullFromStart);
        if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("true")}) !=
            0)
            QSKIP("no mount namespace of our own here (unshare -rm)");
        const auto sims = StartFleetSims(2, [](int, SimOptions&) {});
        QCOMPARE(int(sims.size()), 2);
        QTemporaryDir dir;
        const QString mount = dir.filePath(QStringLiteral("disk"));
        QVERIFY(QDir().mkpath(mount));
        // A disk of one page, which the filler takes whole, or which the first record fills.
        const QString script =
            QStringLiteral(
                "mount -t tmpfs -o size=4k tmpfs \"$1\" || exit 99\n"
                "%1\n"
                "shift\nexec \"$@\"")
                .arg(fullFromStart ? QStringLiteral("head -c 4096 /dev/zero > \"$1/fill\"") : QString());
        CliRunSetup setup;
        setup.timeoutMs = kRunTimeoutMs;
        setup.wrapper = {QStringLiteral("unshare"),
                         QStringLiteral("-rm"),
                         QStringLiteral("sh"),
                         QStringLiteral("-c"),
                         script,
                         QStringLiteral("sh"),
                         mount};
        QStringList args = FleetArgs(2, sims.front()->Port()) +
                           QStringList{QStringLiteral("--report"), mount + QStringLiteral("/report.csv"),
                                       QStringLiteral("--expect-version"), QString(1500, QLatin1Char('v'))};
        args[args.indexOf(QStringLiteral("--parallel")) + 1] = QStringLiteral("1");

        const CliRun run = RunCli(args, setup);

        QVERIFY2(run.finished && run.exitCode == 2, qPrintable(run.Describe()));
        QVERIFY2(run.err.contains(QStringLiteral("cannot write ") + mount + QStringLiteral("/report.csv: ")),
                 qPrintable(run.err));
        if (fullFromStart) {
            // Refused before any R/W was touched.
            for (const auto& sim : sims) QCOMPARE(sim->Server().AcceptedCount(), 0);
            return;
        }
        for (int i = 0; i < 2; ++i)
            QVERIFY2(
                run.out.contains(QRegularExpression(FleetAddress(i) + QStringLiteral(":\\d+ +NG +version "))),
                qPrintable(run.out));
    }

    // Local UDP port 30718 held elsewhere (a program that did not share it, or another copy of the
    // tool): no R/W is touched, every row says NG at `udp`, and the message names the port and what
    // to do.
    void udpPortHeld_data() {
        QTest::addColumn<int>("parallel");
        QTest::addColumn<bool>("guardOnly");  // another copy of the tool: its guard, not a socket
        QTest::newRow("a plain socket, in turn") << 1 << false;
        QTest::newRow("a plain socket, at once") << 2 << false;
        QTest::newRow("another copy's guard, in turn") << 1 << true;
        QTest::newRow("another copy's guard, at once") << 2 << true;
    }

    void udpPortHeld() {
        QFETCH(int, parallel);
        QFETCH(bool, guardOnly);
        const auto sims = StartFleetSims(2, [](int, SimOptions&) {});
        QCOMPARE(int(sims.size()), 2);
        int datagrams = 0;
        for (const auto& sim : sims)
            QObject::connect(sim->XPort(), &SimXPortConfig::DatagramReceived, [&] { ++datagrams; });
        QUdpSocket holder;
        ConfigurationPortGuard guard;
        if (guardOnly)
            QVERIFY(guard.Acquire());
        else
            QVERIFY(holder.bind(QHostAddress(QStringLiteral("127.0.0.1")), TestUdpPort(),
                                QUdpSocket::DontShareAddress));
        QTemporaryDir dir;
        const QString report = dir.filePath(QStringLiteral("report.csv"));
        QStringList args =
            FleetArgs(2, sims.front()->Port()) + QStringList{QStringLiteral("--report"), report};
        args[args.indexOf(QStringLiteral("--parallel")) + 1] = QString::number(parallel);

        const CliRun run = RunCli(args, kRunTimeoutMs);

        QVERIFY2(run.finished && run.exitCode == 1, qPrintable(run.Describe()));
        QVERIFY2(
            run.err.contains(QStringLiteral("UDP port %1 is held by another program").arg(TestUdpPort())),
            qPrintable(run.err));
        // The system names the holder, another copy's guard or a plain socket's owner: this test.
        const QString who =
            QStringLiteral("(test_e2e_fleet, PID %1)").arg(QCoreApplication::applicationPid());
        QVERIFY2(run.err.contains(who), qPrintable(run.err));
        const Report csv = ReadReport(report);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(csv.Result(FleetAddress(i)), QStringLiteral("NG udp"));
            QCOMPARE(sims[i]->Server().AcceptedCount(), 0);
        }
        QCOMPARE(datagrams, 0);
    }

    // Host lists and options refused before any R/W is touched, each with the reason (and the
    // line at fault).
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
        // Re-write mode says the R/W waits in its boot program: true of one R/W, not of a list.
        QTest::newRow("--rewrite with two hosts")
            << first + QStringLiteral("127.0.0.3\n") << QStringList{QStringLiteral("--rewrite")}
            << QStringLiteral(
                   "--rewrite takes one --host: re-write one R/W at a time; an update that was cut off "
                   "is resumed by running the same update again");
        QTest::newRow("--force alone") << first << QStringList{QStringLiteral("--force")}
                                       << QStringLiteral("--force goes with --expect-version");
        QTest::newRow("--canary 0") << first << QStringList{QStringLiteral("--canary"), QStringLiteral("0")}
                                    << QStringLiteral("--canary");
        QTest::newRow("not a report")
            << first << QStringList{QStringLiteral("--retry-failed"), QStringLiteral("%1")}
            << QStringLiteral("is no --report file");
    }

    void usageErrors() {
        QFETCH(QString, hostsFile);
        QFETCH(QStringList, extra);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = hostsFile.isNull() ? dir.filePath(QStringLiteral("hosts.txt"))
                                                : WriteFile(dir, QStringLiteral("hosts.txt"), hostsFile);
        extra.replaceInStrings(QStringLiteral("%1"), path);  // the hosts file is no report
        const CliRun run = RunCli(
            QStringList{QStringLiteral("update"), QStringLiteral("--hosts"), path} + extra, kRunTimeoutMs);
        QVERIFY2(run.finished && run.exitCode == 2, qPrintable(run.Describe()));
        QVERIFY2(run.err.contains(message), qPrintable(run.Describe()));
        QVERIFY(run.out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFleet)
#include "tst_fleet.moc"
