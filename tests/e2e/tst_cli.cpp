// vq7update-cli as a user runs it: the real program in a process of its own, against simulators
// that run inside this test on 127.0.0.2 (and 127.0.0.3 for a second R/W).

#include <QDir>
#include <QFile>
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

// The program with its standard output on a pseudo-terminal, as in a terminal window; returns what
// the terminal received (its line discipline makes each "\n" a "\r\n").
QByteArray RunCliOnTerminal(const QStringList& args, int& exitCode) {
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return {};
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    QProcess process;
    process.setStandardOutputFile(QString::fromLocal8Bit(name));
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
    // wipes first.
    void progressBarOnTerminal() {
        SimHarness sim;
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        int exitCode = -1;
        const QByteArray screen = RunCliOnTerminal(
            HostArgs(QStringLiteral("update"), {QString::fromLatin1(kSimAddress)}, sim.Port()), exitCode);
        QCOMPARE(exitCode, 0);
        const QByteArray full = "\r\x1b[K[" + QByteArray(30, '#') + "] ";
        QVERIFY2(screen.contains(full), screen.right(400).constData());
        QVERIFY(screen.contains("\r\x1b[K[" + QByteArray(30, '.') + "] "));
        QVERIFY(screen.contains("\r\x1b[K" + QStringLiteral("ライト     : OK").toUtf8()));
        QVERIFY(screen.endsWith(QStringLiteral("結果: OK\r\n").toUtf8()));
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
        QTest::newRow("unreadable image") << update << QStringList{QStringLiteral("--image"), missing}
                                          << QByteArray() << 2 << QStringLiteral("firmware.hex");
        QTest::newRow("image of no known type")
            << update << QStringList{QStringLiteral("--image"), QStringLiteral("firmware.bin")}
            << QByteArray() << 1 << QStringLiteral("NG: Read ROM Data");
        QTest::newRow("--cpu RX999") << update
                                     << QStringList{QStringLiteral("--cpu"), QStringLiteral("RX999")}
                                     << QByteArray() << 2 << QStringLiteral("--cpu");
        QTest::newRow("--freq 60") << update << QStringList{QStringLiteral("--freq"), QStringLiteral("60")}
                                   << QByteArray() << 2 << QStringLiteral("--freq");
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
        QVERIFY(sim.Flash().Data() == flash);
    }

    // Two R/Ws one after the other: the second reports another model; the table shows both.
    void batch() {
        SimHarness first;
        QVERIFY2(first.Start(), qPrintable(first.ErrorString()));
        SimOptions options = TestSimOptions();
        options.server.address = QHostAddress(QStringLiteral("127.0.0.3"));
        options.server.port = first.Port();  // --port applies to every host
        options.app.modelName = kOtherModel;
        SimHarness second(options);
        QVERIFY2(second.Start(), qPrintable(second.ErrorString()));

        const CliRun run =
            RunCli(HostArgs(QStringLiteral("update"),
                            {QString::fromLatin1(kSimAddress), QStringLiteral("127.0.0.3")}, first.Port()));
        QVERIFY2(run.finished && run.exitCode == 1, qPrintable(run.Describe()));
        QVERIFY(run.out.contains(QStringLiteral("アップデートが正常に終了しました。")));
        QVERIFY(run.err.contains(kWrongModel));
        QVERIFY(run.out.endsWith(kResultNg));

        const QStringList lines = run.out.split(QLatin1Char('\n'));
        const auto row = [&](const QString& host) {
            const QString prefix = QStringLiteral("%1:%2 ").arg(host).arg(first.Port());
            for (const QString& l : lines)
                if (l.startsWith(prefix))
                    return l.simplified().split(QLatin1Char(' '));
            return QStringList();
        };
        const QStringList ok = row(QString::fromLatin1(kSimAddress));
        const QStringList ng = row(QStringLiteral("127.0.0.3"));
        QVERIFY2(ok.size() == 4 && ng.size() == 4, qPrintable(run.out));
        QCOMPARE(ok.mid(1, 2), (QStringList{QStringLiteral("OK"), QStringLiteral("-")}));
        QCOMPARE(ng.mid(1, 2), (QStringList{QStringLiteral("NG"), QStringLiteral("check")}));
        QVERIFY(ok.at(3).endsWith(QLatin1Char('s')));
        QVERIFY(Updated(first.Flash().Data()) == Updated(EmbeddedFirmwareImage()));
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
