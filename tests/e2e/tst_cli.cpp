// vq7update-cli as a user runs it: the real program in a process of its own, against simulators
// that run inside this test on 127.0.0.2 (and 127.0.0.3 for a second R/W).

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <memory>

#include "CliRunner.h"
#include "SimHarness.h"
#include "image/EmbeddedImage.h"
#include "workflow/FirmUpdate.h"

namespace {

constexpr int kRunTimeoutMs = 90000;

const QByteArray kOtherModel = "N999Z9   ";
const QString kWrongModel =
    QStringLiteral("対応外のR/Wモジュールです。お使いのRW対応のツールをお使いください。");
const QString kResultOk = QStringLiteral("結果: OK\n");
const QString kResultNg = QStringLiteral("結果: NG\n");

// Runs the program to its end while the in-process simulators keep answering.
CliRun RunCli(const QStringList& args) {
    return RunCli(args, kRunTimeoutMs);
}

QStringList HostArgs(const QString& command, const QStringList& hosts, quint16 tcpPort) {
    QStringList args{command};
    for (const QString& h : hosts) args << QStringLiteral("--host") << h;
    return args + CliLinkArgs(tcpPort);
}

// One Intel HEX data record (type 00) or other record, with its checksum.
QByteArray HexRecord(quint16 address, quint8 type, const QByteArray& data) {
    QByteArray bytes;
    bytes.append(char(data.size())).append(char(address >> 8)).append(char(address)).append(char(type));
    bytes.append(data);
    quint8 sum = 0;
    for (const char c : bytes) sum += quint8(c);
    bytes.append(char(quint8(-sum)));
    return ':' + bytes.toHex().toUpper() + '\n';
}

// A TCP port on the simulators' address where nothing listens.
// The program with its standard output (and with `errorsToo` its standard error) on a
// pseudo-terminal, as in a terminal window, in the locale `locale`; returns what the terminal
// received (its line discipline makes each "\n" a "\r\n").
QByteArray RunCliOnTerminal(const QStringList& args, int& exitCode, bool errorsToo = false,
                            const QString& locale = QStringLiteral("C.UTF-8")) {
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return {};
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    QProcess process;
    process.setStandardOutputFile(QString::fromLocal8Bit(name));
    if (errorsToo)
        process.setStandardErrorFile(QString::fromLocal8Bit(name));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), locale);
    env.remove(QStringLiteral("LANGUAGE"));
    process.setProcessEnvironment(env);
    process.start(CliPath(), args);
    ::close(slave);  // the child holds its own
    QByteArray screen;
    const auto drain = [&] {
        char buf[4096];
        for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) screen.append(buf, n);
    };
    // Drained while it runs: a full terminal buffer would stop the program.
    [[maybe_unused]] const bool ended = QTest::qWaitFor(
        [&] {
            drain();
            return process.state() == QProcess::NotRunning;
        },
        kRunTimeoutMs);
    drain();
    ::close(master);
    exitCode = process.state() == QProcess::NotRunning ? process.exitCode() : -1;
    if (exitCode < 0)
        process.kill();
    return screen;
}

}  // namespace

class TestCli : public QObject {
    Q_OBJECT

    std::unique_ptr<CliDataHome> m_data;

  private slots:
    void initTestCase() { QVERIFY2(QFile::exists(CliPath()), qPrintable(CliPath())); }

    void init() { m_data = std::make_unique<CliDataHome>(); }

    // The journal command after an update that ended OK and one that ended NG: the last state of
    // each device server, newest first, as a table or JSON, for one address or all; a torn last
    // line is passed over with a warning; an empty journal says so.
    void journalCommand() {
        SimHarness good;
        QVERIFY2(good.Start(), qPrintable(good.ErrorString()));
        SimOptions options = TestSimOptions();
        options.server.address = QHostAddress(QStringLiteral("127.0.0.3"));
        options.server.port = good.Port();
        options.boot.refusePage = 30;
        SimHarness bad(options);
        QVERIFY2(bad.Start(), qPrintable(bad.ErrorString()));
        const CliRun updates =
            RunCli(HostArgs(QStringLiteral("update"),
                            {QString::fromLatin1(kSimAddress), QStringLiteral("127.0.0.3")}, good.Port()));
        QVERIFY2(updates.finished && updates.exitCode == 1, qPrintable(updates.Describe()));

        const QString port = QString::number(good.Port());
        const CliRun table = RunCli({QStringLiteral("journal")}, kRunTimeoutMs);
        QVERIFY2(table.finished && table.exitCode == 0, qPrintable(table.Describe()));
        const QStringList lines = table.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.at(0).startsWith(QStringLiteral("device server")));
        const QRegularExpression ng(QStringLiteral("^127\\.0\\.0\\.3:%1 +NG +ライト +1\\.00\\.0000 +- "
                                                   "+[0-9A-F]{4} +built-in +\\d{4}-\\d\\d-\\d\\d ")
                                        .arg(port));
        const QRegularExpression ok(
            QStringLiteral("^127\\.0\\.0\\.2:%1 +OK +- +1\\.00\\.0000 +1\\.01\\.0000 +[0-9A-F]{4} +built-in ")
                .arg(port));
        QVERIFY2(lines.at(1).contains(ng), qPrintable(lines.at(1)));
        QVERIFY2(lines.at(2).contains(ok), qPrintable(lines.at(2)));

        const CliRun json = RunCli({QStringLiteral("journal"), QStringLiteral("--json")}, kRunTimeoutMs);
        QVERIFY2(json.finished && json.exitCode == 0, qPrintable(json.Describe()));
        const QJsonArray records = QJsonDocument::fromJson(json.out.toUtf8()).array();
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.at(0)[QStringLiteral("host")].toString(), QStringLiteral("127.0.0.3"));
        QCOMPARE(records.at(0)[QStringLiteral("result")].toString(), QStringLiteral("NG"));
        QCOMPARE(records.at(1)[QStringLiteral("rom_after")].toString(), QStringLiteral("1.01.0000"));

        const CliRun one =
            RunCli({QStringLiteral("journal"), QStringLiteral("--host"), QStringLiteral("127.0.0.2")},
                   kRunTimeoutMs);
        QCOMPARE(one.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 2);
        QVERIFY(one.out.contains(QStringLiteral("127.0.0.2:")) &&
                !one.out.contains(QStringLiteral("127.0.0.3:")));

        QFile file(m_data->JournalPath());
        QVERIFY(file.open(QIODevice::Append));
        file.write("{\"time\":\"2024-01-01T00:00:00.000\",\"host\":\"127.0.0.4\",\"po");
        file.close();
        const CliRun torn = RunCli({QStringLiteral("journal")}, kRunTimeoutMs);
        QVERIFY2(torn.finished && torn.exitCode == 0, qPrintable(torn.Describe()));
        QCOMPARE(torn.out, table.out);
        QVERIFY2(torn.err.contains(QStringLiteral("warning: ") + m_data->JournalPath()) &&
                     torn.err.contains(QStringLiteral("damaged line")),
                 qPrintable(torn.err));

        QVERIFY(QFile::remove(m_data->JournalPath()));
        const CliRun empty = RunCli({QStringLiteral("journal")}, kRunTimeoutMs);
        QVERIFY2(empty.finished && empty.exitCode == 0, qPrintable(empty.Describe()));
        QVERIFY(empty.out.startsWith(QStringLiteral("no update recorded")));
    }

    // A journal that cannot be written: a warning in the log, and the update goes on.
    void unwritableJournal_data() {
        QTest::addColumn<bool>("folderIsFile");  // else: the journal's name is taken by a folder
        QTest::newRow("XDG_DATA_HOME is a file") << true;
        QTest::newRow("the journal is a folder") << false;
    }

    void unwritableJournal() {
        QFETCH(bool, folderIsFile);
        if (folderIsFile) {
            const QString file = m_data->Path() + QStringLiteral("/file");
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            qputenv("XDG_DATA_HOME", file.toLocal8Bit());
        } else {
            QVERIFY(QDir().mkpath(m_data->JournalPath()));
        }
        SimHarness sim;
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        const CliRun run =
            RunCli(HostArgs(QStringLiteral("update"), {QString::fromLatin1(kSimAddress)}, sim.Port()));
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.Describe()));
        QCOMPARE(run.out.count(QStringLiteral("警告: 更新記録を書き込めません")), 1);
        QVERIFY(Updated(sim.Flash().Data()) == Updated(EmbeddedFirmwareImage()));
    }

    // The tests' short pauses are said on every run; the program's own are not.
    void testPauseWarning_data() {
        QTest::addColumn<int>("pauses");
        QTest::addColumn<bool>("warned");
        QTest::newRow("VQ7_TEST_PAUSE_MS set") << int(CliPauses::Test) << true;
        QTest::newRow("not set") << int(CliPauses::Program) << false;
    }

    void testPauseWarning() {
        QFETCH(int, pauses);
        QFETCH(bool, warned);
        const CliRun run = RunCli({QStringLiteral("journal")}, kRunTimeoutMs, false, CliPauses(pauses));
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.Describe()));
        const QString warning = QStringLiteral("vq7update-cli: warning: VQ7_TEST_PAUSE_MS=");
        QCOMPARE(run.err.count(warning), warned ? 1 : 0);
    }

    void update() {
        SimHarness sim;
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        FillOldFirmware(sim.Flash());
        const QByteArray top = sim.Flash().Data().right(kKeptTop);

        const CliRun run =
            RunCli(HostArgs(QStringLiteral("update"), {QString::fromLatin1(kSimAddress)}, sim.Port()));
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.Describe()));
        for (const char* line : {"書込設定   : OK\n", "ベリファイ : OK\n", "ROM Verision : 1.01.0000\n",
                                 "アップデートが正常に終了しました。\n"})
            QVERIFY2(run.out.contains(QString::fromUtf8(line)), line);
        QVERIFY(run.out.endsWith(kResultOk));
        // Piped output carries no progress bar: no carriage returns, no terminal escapes.
        QVERIFY(!run.out.contains(QLatin1Char('\r')));
        QVERIFY(!run.out.contains(QLatin1Char('\x1b')));

        QVERIFY(Updated(sim.Flash().Data()) == Updated(EmbeddedFirmwareImage()));
        QVERIFY(sim.Flash().Data().right(kKeptTop) == top);
        QVERIFY(sim.Flash().ProgramComplete());
    }

    // On a terminal a stage with a gauge draws a bar, from empty to full, which its result line
    // wipes first; the time left is said in the user's language.
    void progressBarOnTerminal_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("timeLeft");
        QTest::newRow("C.UTF-8") << QStringLiteral("C.UTF-8") << QStringLiteral("\\d+:\\d\\d left");
        QTest::newRow("ja_JP.UTF-8") << QStringLiteral("ja_JP.UTF-8") << QStringLiteral("残り \\d+:\\d\\d");
    }

    void progressBarOnTerminal() {
        QFETCH(QString, locale);
        QFETCH(QString, timeLeft);
        SimHarness sim;
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        int exitCode = -1;
        const QByteArray screen = RunCliOnTerminal(
            HostArgs(QStringLiteral("update"), {QString::fromLatin1(kSimAddress)}, sim.Port()), exitCode,
            false, locale);
        QCOMPARE(exitCode, 0);
        QVERIFY2(QString::fromUtf8(screen).contains(
                     QRegularExpression(QStringLiteral("\\] ライト +\\d+%  ") + timeLeft)),
                 screen.right(400).constData());
        const QByteArray full = "\r\x1b[K[" + QByteArray(30, '#') + "] ";
        QVERIFY2(screen.contains(full), screen.right(400).constData());
        QVERIFY(screen.contains("\r\x1b[K[" + QByteArray(30, '.') + "] "));
        QVERIFY(screen.contains("\r\x1b[K" + QStringLiteral("ライト     : OK").toUtf8()));
        QVERIFY(screen.endsWith(QStringLiteral("結果: OK\r\n").toUtf8()));
        // The write's bar counts the pages sent: it climbs in small steps to the end and never
        // leaps over the erased pages, which cost no time.
        static const QRegularExpression kWrite(QStringLiteral("\\] ライト +(\\d+)%"));
        int last = 0;
        int largestStep = 0;
        for (auto it = kWrite.globalMatch(QString::fromUtf8(screen)); it.hasNext();) {
            const int percent = it.next().captured(1).toInt();
            largestStep = qMax(largestStep, percent - last);
            last = percent;
        }
        QCOMPARE(last, 100);
        QVERIFY2(largestStep <= 5, qPrintable(QString::number(largestStep)));
    }

    // On a terminal the search says which speed it tries; a silent R/W is reported once, though
    // both outputs show on the terminal; a device server that answers is not reported missing.
    void searchOnTerminal() {
        SimOptions options = TestSimOptions();
        options.app.silent = true;
        SimHarness sim(options);
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        int exitCode = -1;
        const QByteArray screen = RunCliOnTerminal(
            HostArgs(QStringLiteral("check"), {QString::fromLatin1(kSimAddress)}, sim.Port()), exitCode,
            true);
        QCOMPARE(exitCode, 1);
        for (const char* rate : {"19200", "38400", "9600", "115200"})
            QVERIFY2(screen.contains(QByteArray("\r\x1b[Klooking for the R/W at ") + rate + " bit/s ..."),
                     screen.constData());
        QCOMPARE(screen.count(QStringLiteral("R/Wモジュールが見つかりませんでした。").toUtf8()), 1);
        QVERIFY(!screen.contains("no device server answered"));
    }

    // Without --port the device server's port follows the address: 10777 outside 192.x.x.x.
    // (The 9004 of a 192.x.x.x network is not tried: the tests talk to loopback only.)
    void defaultPort() {
        SimOptions options = TestSimOptions();
        options.server.address = QHostAddress(QStringLiteral("127.0.0.9"));
        options.server.port = 10777;
        SimHarness sim(options);
        if (!sim.Start())
            QSKIP("127.0.0.9:10777 is taken on this machine");
        const CliRun run =
            RunCli({QStringLiteral("check"), QStringLiteral("--host"), QStringLiteral("127.0.0.9"),
                    QStringLiteral("--udp-port"), QString::number(TestUdpPort())});
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.Describe()));
        QVERIFY(run.out.endsWith(kResultOk));
    }

    // A ROM size the built-in image does not fit: the R/W is checked, nothing is written, and the
    // record names the image as the failed stage.
    void romSizeWithoutImage() {
        SimHarness sim;
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        FillOldFirmware(sim.Flash());
        const QByteArray flash = sim.Flash().Data();
        QTemporaryDir dir;
        const QString report = dir.filePath(QStringLiteral("report.csv"));
        const CliRun run =
            RunCli(HostArgs(QStringLiteral("update"), {QString::fromLatin1(kSimAddress)}, sim.Port()) +
                   QStringList{QStringLiteral("--rom-size"), QStringLiteral("2M"), QStringLiteral("--report"),
                               report});
        QVERIFY2(run.finished && run.exitCode == 1, qPrintable(run.Describe()));
        QVERIFY(run.out.endsWith(kResultNg));
        QFile csv(report);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QList<QByteArray> rows = csv.readAll().split('\n');
        QVERIFY(rows.size() >= 2);
        const QList<QByteArray> head = rows[0].trimmed().split(',');
        const QList<QByteArray> row = rows[1].trimmed().split(',');
        QCOMPARE(row.size(), head.size());
        QCOMPARE(row[head.indexOf("result")], QByteArray("NG"));
        QCOMPARE(row[head.indexOf("failed_stage")], QByteArray("image"));
        QVERIFY(sim.Flash().Data() == flash);
    }

    // Runs that end early, with the exit status and the text that says why.
    void failures_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("text");

        const QString missing = QDir::temp().filePath(QStringLiteral("vq7-no-such-dir/firmware.hex"));
        const QString update = QStringLiteral("update");
        QTest::newRow("update, wrong model") << update << QStringList() << kOtherModel << 1 << kWrongModel;
        QTest::newRow("check, wrong model")
            << QStringLiteral("check") << QStringList() << kOtherModel << 1 << kWrongModel;
        const QString missingBin = QDir::temp().filePath(QStringLiteral("vq7-no-such-dir/firmware.bin"));
        QTest::newRow("unreadable image") << update << QStringList{QStringLiteral("--image"), missing}
                                          << QByteArray() << 2 << QStringLiteral("firmware.hex");
        // A file of another kind is refused before anything is read, missing or not, by its name.
        QTest::newRow("image of no known type")
            << update << QStringList{QStringLiteral("--image"), QStringLiteral("firmware.bin")}
            << QByteArray() << 2
            << QStringLiteral("reads .hex (Intel HEX) and .mot (Motorola S-record) files");
        QTest::newRow("missing .bin") << update << QStringList{QStringLiteral("--image"), missingBin}
                                      << QByteArray() << 2 << QStringLiteral(".hex (Intel HEX)");
        QTest::newRow("--cpu RX999") << update
                                     << QStringList{QStringLiteral("--cpu"), QStringLiteral("RX999")}
                                     << QByteArray() << 2 << QStringLiteral("--cpu");
        QTest::newRow("--freq 60") << update << QStringList{QStringLiteral("--freq"), QStringLiteral("60")}
                                   << QByteArray() << 2 << QStringLiteral("--freq");
        QTest::newRow("--rom-size 300K")
            << update << QStringList{QStringLiteral("--rom-size"), QStringLiteral("300K")} << QByteArray()
            << 2
            << QStringLiteral(
                   "4K, 8K, 12K, 16K, 24K, 32K, 48K, 64K, 96K, 128K, 192K, 256K, 320K, 384K, 512K, "
                   "768K, 1M, 1.5M, 2M");
        // Only the device server's own speeds: at any other the R/W is lost in its boot program.
        for (const char* speed : {"57000", "230400", "fast"})
            QTest::newRow(qPrintable(QStringLiteral("--speed %1").arg(QLatin1String(speed))))
                << update << QStringList{QStringLiteral("--speed"), QLatin1String(speed)} << QByteArray() << 2
                << QStringLiteral(
                       "--speed must be one of the device server's speeds: 9600, 19200, 38400, "
                       "57600, 115200");
    }

    void failures() {
        QFETCH(QString, command);
        QFETCH(QStringList, extra);
        QFETCH(QByteArray, model);
        QFETCH(int, exitCode);
        QFETCH(QString, text);

        SimOptions options = TestSimOptions();
        if (!model.isEmpty())
            options.app.modelName = model;
        SimHarness sim(options);
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        FillOldFirmware(sim.Flash());
        const QByteArray flash = sim.Flash().Data();

        const CliRun run = RunCli(HostArgs(command, {QString::fromLatin1(kSimAddress)}, sim.Port()) + extra);
        QVERIFY2(run.finished && run.exitCode == exitCode, qPrintable(run.Describe()));
        // Said once, not once by the check and again by the update.
        QVERIFY2((run.out + run.err).count(text) == 1, qPrintable(run.Describe()));
        if (exitCode == 1)
            QVERIFY(run.out.endsWith(kResultNg));
        // --help can help with a usage mistake, not with a file that is not there.
        if (exitCode == 2)
            QCOMPARE(run.err.contains(QStringLiteral("(see --help)")),
                     !text.contains(QStringLiteral("firmware.hex")));
        QVERIFY(sim.Flash().Data() == flash);
    }

    // The boot program moves to the rate asked for, and the device server with it: the update
    // runs through at every speed the device server has.
    void updateAtSpeed_data() {
        QTest::addColumn<QString>("speed");
        for (const char* speed : {"9600", "38400", "57600"})
            QTest::newRow(speed) << QString::fromLatin1(speed);
    }

    void updateAtSpeed() {
        QFETCH(QString, speed);
        SimHarness sim;
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        FillOldFirmware(sim.Flash());
        const CliRun run =
            RunCli(HostArgs(QStringLiteral("update"), {QString::fromLatin1(kSimAddress)}, sim.Port()) +
                   QStringList{QStringLiteral("--speed"), speed, QStringLiteral("--debug")});
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.Describe()));
        QVERIFY(run.out.contains(QStringLiteral("SPEED :") + speed + QLatin1Char('\n')));
        QVERIFY(Updated(sim.Flash().Data()) == Updated(EmbeddedFirmwareImage()));
    }

    // The input frequency and the ratios reach only an RX630 or RX63T: for the RX231 they are said
    // to change nothing.
    void cpuOnlyOptions_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("warned");
        const QString freq = QStringLiteral("--freq");
        const QString ratio1 = QStringLiteral("--ratio1");
        const QString ratio2 = QStringLiteral("--ratio2");
        QTest::newRow("RX231, --freq") << QStringList{freq, QStringLiteral("12")} << QStringList{freq};
        QTest::newRow("RX231, both ratios")
            << QStringList{ratio1, QStringLiteral("4"), ratio2, QStringLiteral("2")}
            << QStringList{ratio1, ratio2};
        QTest::newRow("RX630, all three") << QStringList{QStringLiteral("--cpu"),
                                                         QStringLiteral("RX630"),
                                                         freq,
                                                         QStringLiteral("12"),
                                                         ratio1,
                                                         QStringLiteral("4"),
                                                         ratio2,
                                                         QStringLiteral("2")}
                                          << QStringList();
        QTest::newRow("RX231, none") << QStringList() << QStringList();
    }

    void cpuOnlyOptions() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, warned);
        QTemporaryDir dir;
        const CliRun run =
            RunCli(QStringList{QStringLiteral("image"), QStringLiteral("--builtin"), QStringLiteral("--out"),
                               dir.filePath(QStringLiteral("i.bin"))} +
                   args);
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.Describe()));
        const QStringList warnings =
            run.err.split(QLatin1Char('\n')).filter(QStringLiteral("RX630 and RX63T only"));
        QCOMPARE(warnings.size(), warned.size());
        for (int i = 0; i < warned.size(); ++i)
            QVERIFY2(warnings.at(i).contains(warned.at(i)), qPrintable(run.err));
    }

    // After a failure past the program-mode request the guidance stands as it always has, and one
    // line after it says that the same update again re-writes the R/W; which it does.
    void guidanceAfterCut() {
        SimOptions options = TestSimOptions();
        options.boot.powerCutAtPage = 30;
        SimHarness sim(options);
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        FillOldFirmware(sim.Flash());
        const QStringList args =
            HostArgs(QStringLiteral("update"), {QString::fromLatin1(kSimAddress)}, sim.Port());
        const CliRun cut = RunCli(args);
        QVERIFY2(cut.finished && cut.exitCode == 1, qPrintable(cut.Describe()));
        const QStringList lines = cut.out.split(QLatin1Char('\n'));
        const QStringList guidance = FailureGuidance(3);
        const qsizetype at = lines.indexOf(guidance.first());
        QVERIFY2(at > 0, qPrintable(cut.out));
        QCOMPARE(lines.mid(at, guidance.size() + 1),
                 guidance + QStringList{QStringLiteral("Running the same update again re-writes the R/W.")});

        const CliRun again = RunCli(args);
        QVERIFY2(again.finished && again.exitCode == 0, qPrintable(again.Describe()));
        QVERIFY(Updated(sim.Flash().Data()) == Updated(EmbeddedFirmwareImage()));
    }

    // The built-in image as a file of each kind, read back as it was; a file of another kind and
    // --builtin without --out are refused.
    void builtinImage_data() {
        QTest::addColumn<QString>("name");
        for (const char* name : {"fw.mot", "fw.hex", "FW.MOT", "fw.bin"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void builtinImage() {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString file = dir.filePath(name);
        const CliRun made =
            RunCli({QStringLiteral("image"), QStringLiteral("--builtin"), QStringLiteral("--out"), file});
        QVERIFY2(made.finished && made.exitCode == 0, qPrintable(made.Describe()));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray content = f.readAll();
        if (name.endsWith(QStringLiteral(".bin"))) {
            QVERIFY(content == EmbeddedFirmwareImage());
            return;
        }
        // Loaded over a buffer the file must fill: every byte of it comes from the file.
        const QString back = dir.filePath(QStringLiteral("back.bin"));
        const CliRun read = RunCli({QStringLiteral("image"), file, QStringLiteral("--out"), back});
        QVERIFY2(read.finished && read.exitCode == 0, qPrintable(read.Describe()));
        QFile b(back);
        QVERIFY(b.open(QIODevice::ReadOnly));
        QVERIFY(b.readAll() == EmbeddedFirmwareImage());
        QVERIFY(content.size() > 2 * EmbeddedFirmwareImage().size());  // text, every byte written
    }

    void builtinImageRefused_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("text");
        QTest::newRow("no --out") << QStringList{QStringLiteral("--builtin")} << QStringLiteral("--out");
        QTest::newRow(".txt") << QStringList{QStringLiteral("--builtin"), QStringLiteral("--out"),
                                             QStringLiteral("fw.txt")}
                              << QStringLiteral(".mot, .hex or .bin");
        QTest::newRow("and a file") << QStringList{QStringLiteral("fw.hex"), QStringLiteral("--builtin"),
                                                   QStringLiteral("--out"), QStringLiteral("fw.bin")}
                                    << QStringLiteral("--builtin");
    }

    void builtinImageRefused() {
        QFETCH(QStringList, args);
        QFETCH(QString, text);
        const CliRun run = RunCli(QStringList{QStringLiteral("image")} + args);
        QVERIFY2(run.finished && run.exitCode == 2 && run.err.contains(text), qPrintable(run.Describe()));
    }

    // The program's own texts follow the locale; the log's system texts stay as they are.
    void language_data() {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<bool>("japanese");
        QTest::newRow("LC_ALL=ja_JP.UTF-8") << QStringList{QStringLiteral("LC_ALL=ja_JP.UTF-8")} << true;
        QTest::newRow("LANG=ja_JP.UTF-8")
            << QStringList{QStringLiteral("LC_ALL="), QStringLiteral("LANG=ja_JP.UTF-8")} << true;
        QTest::newRow("LANGUAGE=ja") << QStringList{QStringLiteral("LANGUAGE=ja"),
                                                    QStringLiteral("LC_ALL=en_US.UTF-8")}
                                     << true;
        QTest::newRow("LC_ALL=C") << QStringList() << false;
        QTest::newRow("LANG=en_US.UTF-8")
            << QStringList{QStringLiteral("LC_ALL="), QStringLiteral("LANG=en_US.UTF-8")} << false;
    }

    void language() {
        QFETCH(QStringList, environment);
        QFETCH(bool, japanese);
        CliRunSetup setup;
        setup.environment = environment;
        const CliRun help = RunCli({QStringLiteral("--help")}, setup);
        QVERIFY2(help.finished && help.exitCode == 0, qPrintable(help.Describe()));
        QCOMPARE(help.out.contains(QStringLiteral("使い方: ")), japanese);
        QCOMPARE(help.out.contains(QStringLiteral("ブートモードのビットレート")), japanese);
        QCOMPARE(help.out.contains(QStringLiteral("Boot-mode bit rate")), !japanese);

        const CliRun usage =
            RunCli({QStringLiteral("update"), QStringLiteral("--host"), QString::fromLatin1(kSimAddress),
                    QStringLiteral("--speed"), QStringLiteral("1")},
                   setup);
        QCOMPARE(usage.exitCode, 2);
        QCOMPARE(usage.err.contains(QStringLiteral("デバイスサーバーの速度")), japanese);

        // The scan command's own usage and messages too.
        const CliRun scanHelp = RunCli({QStringLiteral("scan"), QStringLiteral("--help")}, setup);
        QVERIFY2(scanHelp.finished && scanHelp.exitCode == 0, qPrintable(scanHelp.Describe()));
        QCOMPARE(scanHelp.out.contains(QStringLiteral("X-Port デバイスサーバーをアドレスの中から探します")),
                 japanese);
        QCOMPARE(scanHelp.out.contains(QStringLiteral("Finds the X-Port device servers")), !japanese);
        QCOMPARE(scanHelp.out.contains(QStringLiteral("見つかった各デバイスサーバーの先の R/W を探します")),
                 japanese);
        const CliRun scanUsage = RunCli({QStringLiteral("scan")}, setup);
        QCOMPARE(scanUsage.exitCode, 2);
        QCOMPARE(scanUsage.err.contains(QStringLiteral("scan には RANGE か --hosts FILE が必要です")),
                 japanese);

        // Nothing answers at this address: the program's line in the user's language, the log's
        // system texts in Japanese either way.
        const CliRun silent =
            RunCli({QStringLiteral("check"), QStringLiteral("--host"), QStringLiteral("127.0.0.2"),
                    QStringLiteral("--port"), QString::number(RefusingTcpPort()),
                    QStringLiteral("--udp-port"), QString::number(TestUdpPort())},
                   setup);
        QVERIFY2(silent.finished && silent.exitCode == 1, qPrintable(silent.Describe()));
        QCOMPARE(
            silent.out.contains(QStringLiteral("127.0.0.2 のデバイスサーバーから応答がありませんでした")),
            japanese);
        QCOMPARE(silent.out.contains(QStringLiteral("no device server answered at 127.0.0.2")), !japanese);
        QVERIFY(silent.out.contains(QStringLiteral("R/Wモジュールが見つかりませんでした。")));
        QVERIFY(silent.out.endsWith(kResultNg));
    }

    // Two R/Ws, one after the other or at once: the second reports another model. Piped, every
    // line (messages too) says whose it is and no line is only an address; the one table of both
    // modes has the versions before and after and the total; each R/W's log file ends with its result.
    void batch_data() {
        QTest::addColumn<QString>("parallel");
        QTest::newRow("in turn") << QStringLiteral("1");
        QTest::newRow("at once") << QStringLiteral("2");
    }

    void batch() {
        QFETCH(QString, parallel);
        SimHarness first;
        QVERIFY2(first.Start(), qPrintable(first.ErrorString()));
        FillOldFirmware(first.Flash());
        SimOptions options = TestSimOptions();
        options.server.address = QHostAddress(QStringLiteral("127.0.0.3"));
        options.server.port = first.Port();  // --port applies to every host
        options.app.modelName = kOtherModel;
        SimHarness second(options);
        QVERIFY2(second.Start(), qPrintable(second.ErrorString()));
        QTemporaryDir logs;

        const CliRun run = RunCli(
            HostArgs(QStringLiteral("update"),
                     {QString::fromLatin1(kSimAddress), QStringLiteral("127.0.0.3")}, first.Port()) +
            QStringList{QStringLiteral("--parallel"), parallel, QStringLiteral("--log-dir"), logs.path()});
        QVERIFY2(run.finished && run.exitCode == 1, qPrintable(run.Describe()));
        const QString okPrefix = QString::fromLatin1(kSimAddress) + QStringLiteral(": ");
        const QString ngPrefix = QStringLiteral("127.0.0.3: ");
        QVERIFY(run.out.contains(okPrefix + QStringLiteral("アップデートが正常に終了しました。\n")));
        QVERIFY(run.err.contains(ngPrefix + kWrongModel));
        QVERIFY(run.out.endsWith(kResultNg));

        const QStringList lines = run.out.split(QLatin1Char('\n'));
        const qsizetype table =
            lines.indexOf(QRegularExpression(QStringLiteral("host +result +stage +before +after +time")));
        QVERIFY2(table > 0, qPrintable(run.out));
        for (qsizetype i = 0; i < table; ++i) {
            if (lines.at(i).isEmpty())
                continue;
            QVERIFY2(lines.at(i).startsWith(okPrefix) || lines.at(i).startsWith(ngPrefix),
                     qPrintable(lines.at(i)));
            QVERIFY2(lines.at(i) != okPrefix && lines.at(i) != ngPrefix, qPrintable(run.out));
        }
        const auto row = [&](const QString& host) {
            const QString prefix = QStringLiteral("%1:%2 ").arg(host).arg(first.Port());
            for (const QString& l : lines)
                if (l.startsWith(prefix))
                    return l.simplified().split(QLatin1Char(' '));
            return QStringList();
        };
        const QStringList ok = row(QString::fromLatin1(kSimAddress));
        const QStringList ng = row(QStringLiteral("127.0.0.3"));
        QVERIFY2(ok.size() == 6 && ng.size() == 6, qPrintable(run.out));
        QCOMPARE(ok.mid(1, 4), (QStringList{QStringLiteral("OK"), QStringLiteral("-"),
                                            QStringLiteral("1.00.0000"), QStringLiteral("1.01.0000")}));
        QCOMPARE(ng.mid(1, 4), (QStringList{QStringLiteral("NG"), QStringLiteral("check"),
                                            QStringLiteral("-"), QStringLiteral("-")}));
        QVERIFY(ok.at(5).endsWith(QLatin1Char('s')));
        QVERIFY(run.out.contains(QRegularExpression(QStringLiteral("\ntotal [0-9.]+s\n"))));
        QVERIFY(Updated(first.Flash().Data()) == Updated(EmbeddedFirmwareImage()));

        const QStringList files =
            QDir(logs.path()).entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
        QCOMPARE(files.size(), 2);
        for (const QString& name : files) {
            QFile f(logs.filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString last = QString::fromUtf8(f.readAll()).trimmed().section(QLatin1Char('\n'), -1);
            const bool isOk = name.startsWith(QString::fromLatin1(kSimAddress) + QLatin1Char('_'));
            QVERIFY2(last.endsWith(isOk ? QStringLiteral(" 結果: OK") : QStringLiteral(" 結果: NG check")),
                     qPrintable(last));
        }
    }

    // --dry-run says before anything else that nothing will be written, also in re-write mode,
    // whose check line speaks of an update.
    void dryRunSaysFirst_data() {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("checkLine");
        QTest::newRow("search") << QStringList() << QStringLiteral("Find VQ7 R/W ");
        QTest::newRow("--rewrite") << QStringList{QStringLiteral("--rewrite")}
                                   << QStringLiteral(
                                          "再書き込みモードで、ファームのアップデートを実行します。");
    }

    void dryRunSaysFirst() {
        QFETCH(QStringList, extra);
        QFETCH(QString, checkLine);
        SimHarness sim;
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        FillOldFirmware(sim.Flash());
        const QByteArray flash = sim.Flash().Data();
        const CliRun run =
            RunCli(HostArgs(QStringLiteral("update"), {QString::fromLatin1(kSimAddress)}, sim.Port()) +
                   QStringList{QStringLiteral("--dry-run")} + extra);
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.Describe()));
        const QStringList lines = run.out.split(QLatin1Char('\n'));
        const qsizetype said =
            lines.indexOf(QStringLiteral("--dry-run: this R/W is only checked; nothing is written"));
        const qsizetype checked = lines.indexOf(checkLine);
        QVERIFY2(said >= 0 && checked > said, qPrintable(run.out));
        QVERIFY(sim.Flash().Data() == flash);
    }

    // An R/W that reads back another version than --expect-version: the reason stands in the log
    // right after the update's end, before the result.
    void expectedVersionMissed() {
        SimHarness sim;
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        FillOldFirmware(sim.Flash());
        const CliRun run =
            RunCli(HostArgs(QStringLiteral("update"), {QString::fromLatin1(kSimAddress)}, sim.Port()) +
                   QStringList{QStringLiteral("--expect-version"), QStringLiteral("9.99.9999")});
        QVERIFY2(run.finished && run.exitCode == 1, qPrintable(run.Describe()));
        QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const qsizetype end = lines.indexOf(QStringLiteral("アップデートが正常に終了しました。"));
        QVERIFY2(end >= 0 && end + 2 < lines.size(), qPrintable(run.out));
        QVERIFY2(lines.at(end + 1).startsWith(
                     QStringLiteral("NG: the R/W reads back ROM version 1.01.0000, not 9.99.9999")),
                 qPrintable(run.out));
        QCOMPARE(lines.at(end + 2), QStringLiteral("結果: NG"));
    }

    // A file loaded over the built-in image, written out as the whole buffer.
    void imageCommand() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray data = QByteArray::fromHex("00112233445566778899AABBCCDDEEFF");
        QFile hex(dir.filePath(QStringLiteral("fw.hex")));
        QVERIFY(hex.open(QIODevice::WriteOnly));
        hex.write(HexRecord(0, 0x04, QByteArray::fromHex("FFFC")) + HexRecord(0x0100, 0x00, data) +
                  HexRecord(0, 0x01, QByteArray()));
        hex.close();
        const QString out = dir.filePath(QStringLiteral("fw.bin"));

        const CliRun run = RunCli({QStringLiteral("image"), hex.fileName(), QStringLiteral("--out"), out});
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.Describe()));
        QVERIFY(run.out.contains(QStringLiteral("\nCRC: ")));
        QVERIFY(run.out.contains(QStringLiteral("OK: Read ROM Data\n")));
        QVERIFY(run.out.endsWith(kResultOk));

        QFile bin(out);
        QVERIFY(bin.open(QIODevice::ReadOnly));
        QByteArray expected = EmbeddedFirmwareImage();
        expected.replace(0x100, data.size(), data);
        QVERIFY(bin.readAll() == expected);
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
