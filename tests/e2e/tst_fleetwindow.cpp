// The fleet window "一括アップデート" against four simulated R/Ws on 127.0.0.2 up, under the offscreen
// platform: rows from a hosts file, the check, an update with one R/W refusing a page, the policy
// (canary, expected version), the first and the second stop, a close while R/Ws run, the re-write a
// cut-off row offers, and the report's rows. The buttons are pressed as a user would; every message
// box is answered and recorded.

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUdpSocket>

#include "FleetSims.h"
#include "FormUnderTest.h"
#include "MessageBoxCatcher.h"
#include "TestController.h"
#include "fleet/FleetLogDialog.h"
#include "fleet/FleetRun.h"
#include "fleet/FleetWindow.h"
#include "image/EmbeddedImage.h"
#include "journal/UpdateJournal.h"
#include "rollout/ReportFile.h"

namespace {

constexpr int kFleet = 4;
constexpr int kRunTimeoutMs = 120000;
const QString kNewVersion = QStringLiteral("1.01.0000");  // the simulator's after an update
const QString kOldVersion = QStringLiteral("1.00.0000");

// The window with four R/Ws in its table, loaded from a hosts file, and its own journal.
struct WindowFleet {
    explicit WindowFleet(const QStringList& traits, bool hostsFile = true) {
        sims = StartFleetSims(kFleet, [&traits](int i, SimOptions& o) { ApplyTraits(traits.value(i), o); });
        window.TestPauseMs = kTestPauseMs;
        window.show();
        if (sims.empty() || !hostsFile) {
            ready = !sims.empty();
            return;
        }
        QFile hosts(dir.filePath(QStringLiteral("hosts.txt")));
        if (!hosts.open(QIODevice::WriteOnly))
            return;
        hosts.write("# the fleet of the test\n");
        for (int i = 0; i < kFleet; ++i)
            hosts.write(QStringLiteral("%1:%2\n").arg(FleetAddress(i)).arg(sims.front()->Port()).toUtf8());
        hosts.close();
        ready = window.LoadHostsFile(hosts.fileName()) && window.Model().rowCount() == kFleet;
    }

    // Waits for the run to end; false when it did not in time.
    bool WaitForEnd() {
        return QTest::qWaitFor([&] { return !window.Running(); }, kRunTimeoutMs);
    }
    // Waits until `count` rows are writing.
    bool WaitForWriting(int count) {
        return QTest::qWaitFor(
            [&] {
                int writing = 0;
                for (int i = 0; i < kFleet; ++i) {
                    const FleetRow& r = window.Model().Row(i);
                    writing += r.Running() && r.stage == QStringLiteral("ライト") && r.percent > 0;
                }
                return writing >= count;
            },
            kRunTimeoutMs);
    }

    // Saves the report to `report`, starts the ticked rows two at a time and waits until both write.
    bool StartTwoWriting(const QString& report) {
        if (!window.SaveReport(report))
            return false;
        window.EdParallel->setValue(2);
        boxes.answer = QMessageBox::Yes;
        window.BtUpdate->click();
        return WaitForWriting(2);
    }

    QString Result(int i) {
        return window.Model().data(window.Model().index(i, FleetModel::kColResult)).toString();
    }
    QStringList Results() {
        QStringList all;
        for (int i = 0; i < kFleet; ++i) all << Result(i);
        return all;
    }
    bool Updated(int i) { return ::Updated(sims[i]->Flash().Data()) == ::Updated(EmbeddedFirmwareImage()); }

    QTemporaryDir dir;
    FleetSims sims;
    UpdateJournal journal{dir.filePath(QStringLiteral("journal.jsonl"))};
    MessageBoxCatcher boxes;
    FleetWindow window{journal};
    bool ready = false;
};

// The rows of a report: each field under its column's name, in the file's order.
QList<QHash<QString, QString>> ReadReport(const QString& path) {
    QList<QHash<QString, QString>> rows;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    QString text = QString::fromUtf8(f.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const QStringList header = lines.isEmpty() ? QStringList() : ReportFile::ParseLine(lines.first());
    for (const QString& line : lines.mid(1)) {
        const QStringList fields = ReportFile::ParseLine(line);
        QHash<QString, QString> row;
        for (int c = 0; c < header.size(); ++c) row.insert(header.at(c), fields.value(c));
        rows << row;
    }
    return rows;
}

QString ResultOf(const QHash<QString, QString>& row) {
    const QString stage = row.value(QStringLiteral("failed_stage"));
    return row.value(QStringLiteral("result")) + (stage.isEmpty() ? QString() : QLatin1Char(' ') + stage);
}

// Set in the copy of this program that runs inside a private network namespace.
constexpr char kInsideNamespace[] = "VQ7_FLEET_WINDOW_IN_NAMESPACE";
// Set (to the port) in the copy of this program that holds the UDP configuration port as another
// program would.
constexpr char kHoldsUdp[] = "VQ7_FLEET_WINDOW_HOLDS_UDP";

}  // namespace

class TestFleetWindow : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { QCOMPARE(FleetWindow::kCaption, QStringLiteral("一括アップデート")); }

    // A scan of 127.0.0.0/24 from the window finds the four device servers and no other address; the
    // check then reaches each R/W behind them. Scans run only in a private network namespace: this
    // program runs this function again in one, with loopback alone up.
    void scanFindsTheFleet() {
        if (!qEnvironmentVariableIsSet(kInsideNamespace)) {
            if (QProcess::execute(QStringLiteral("unshare"),
                                  {QStringLiteral("-rn"), QStringLiteral("true")}) != 0)
                QSKIP("no private network namespace here (unshare -rn): scans run only inside one");
            QProcess inside;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QLatin1String(kInsideNamespace), QStringLiteral("1"));
            inside.setProcessEnvironment(env);
            inside.setProcessChannelMode(QProcess::MergedChannels);
            inside.start(QStringLiteral("unshare"),
                         {QStringLiteral("-rn"), QStringLiteral("sh"), QStringLiteral("-c"),
                          QStringLiteral("ip link set lo up && ip addr add 127.0.0.2/8 dev lo && exec \"$0\" "
                                         "scanFindsTheFleet"),
                          QCoreApplication::applicationFilePath()});
            QVERIFY(inside.waitForFinished(kRunTimeoutMs));
            QVERIFY2(inside.exitCode() == 0, inside.readAll().constData());
            return;
        }
        WindowFleet f({"", "", "", ""}, false);
        QVERIFY(f.ready);
        QCOMPARE(f.window.Model().rowCount(), 0);
        QSignalSpy scanned(&f.window, &FleetWindow::ScanFinished);
        f.window.EdRange->setText(QStringLiteral("127.0.0.0/24"));
        f.window.EdScanPort->setValue(f.sims.front()->Port());
        f.window.BtScan->click();
        QVERIFY(f.window.Scanning());
        QVERIFY(!f.window.BtUpdate->isEnabled());
        QVERIFY(scanned.wait(kRunTimeoutMs));
        QCOMPARE(scanned.first().first().toInt(), kFleet);
        QCOMPARE(f.window.PBScan->value(), 100);
        QCOMPARE(f.window.Model().rowCount(), kFleet);
        QStringList addresses;
        for (int i = 0; i < kFleet; ++i) addresses << f.window.Model().Row(i).address;
        addresses.sort();
        QCOMPARE(addresses, QStringList({"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}));
        QVERIFY(f.window.Model().Row(0).log.join('\n').contains(QStringLiteral("シリアル速度 19200")));
        f.window.BtCheck->click();
        QVERIFY(f.WaitForEnd());
        QCOMPARE(f.Results(), QStringList(kFleet, QStringLiteral("OK")));
        QVERIFY(f.boxes.texts.isEmpty());
    }

    // A range that is none is refused before anything is sent.
    void scanRefusesABadRange() {
        WindowFleet f({}, false);
        f.window.EdRange->setText(QStringLiteral("127.0.0.0/33"));
        f.window.BtScan->click();
        QVERIFY(!f.window.Scanning());
        QCOMPARE(f.boxes.texts.size(), 1);
        QVERIFY(f.boxes.texts.first().startsWith(QStringLiteral("アドレス範囲が正しくありません。")));
    }

    // The check fills model and version and writes nothing.
    void checkReadsEveryRw() {
        WindowFleet f({"", "romVersion=0.99.0001", "", ""});
        QVERIFY(f.ready);
        QCOMPARE(f.window.windowTitle(), QStringLiteral("一括アップデート"));
        QCOMPARE(f.Results(), QStringList(kFleet, QStringLiteral("未実行")));
        // One R/W left out by its tick, from the keyboard.
        f.window.Table->setFocus();
        f.window.Table->setCurrentIndex(f.window.Model().index(3, FleetModel::kColSelect));
        QTest::keyClick(f.window.Table, Qt::Key_Space);
        QCOMPARE(f.window.Model().SelectedRows(), QList<int>({0, 1, 2}));
        f.window.BtCheck->click();
        QVERIFY(f.window.Running());
        QVERIFY(!f.window.BtUpdate->isEnabled());
        QVERIFY(f.WaitForEnd());
        QCOMPARE(f.Results(), QStringList({"OK", "OK", "OK", "未実行"}));
        const FleetModel& m = f.window.Model();
        QCOMPARE(m.Row(0).model, QStringLiteral("N417W4"));
        QCOMPARE(m.Row(0).romBefore, kOldVersion);
        QCOMPARE(m.Row(1).romBefore, QStringLiteral("0.99.0001"));
        QVERIFY(m.Row(3).romBefore.isEmpty());
        for (int i = 0; i < kFleet; ++i) QVERIFY(!f.Updated(i));
        QVERIFY(f.boxes.texts.isEmpty());
        QVERIFY(f.window.BtUpdate->isEnabled());
    }

    // One confirmation naming the image and the count; one R/W refuses a page; one already runs the
    // expected version; the report gets a row per R/W as it ends.
    void updateWithOneRefusedPage() {
        WindowFleet f({"", "", "refusePage=100", "romVersion=1.01.0000"});
        QVERIFY(f.ready);
        const QString report = f.dir.filePath(QStringLiteral("report.csv"));
        QVERIFY(f.window.SaveReport(report));
        f.window.EdExpect->setText(kNewVersion);
        f.boxes.answer = QMessageBox::Yes;
        f.window.BtUpdate->click();
        QVERIFY(f.WaitForEnd());
        QCOMPARE(f.boxes.texts.size(), 1);
        QVERIFY2(f.boxes.texts.first().contains(QStringLiteral("内蔵データ")),
                 qPrintable(f.boxes.texts.first()));
        QVERIFY2(f.boxes.texts.first().contains(QStringLiteral("4台")), qPrintable(f.boxes.texts.first()));
        QCOMPARE(f.Results(), QStringList({"OK", "OK", "NG ライト", "SKIP"}));
        const FleetModel& m = f.window.Model();
        QCOMPARE(m.Row(0).romAfter, kNewVersion);
        QVERIFY(m.Row(2).romAfter.isEmpty());
        QVERIFY(f.Updated(0));
        QVERIFY(f.Updated(1));
        QVERIFY(!f.Updated(2));
        QVERIFY(!f.Updated(3));
        // The failed R/W's own lines are in its row's log.
        QVERIFY2(m.Row(2).log.contains(QStringLiteral("ライト     : NG")),
                 qPrintable(m.Row(2).log.join('\n')));

        const auto rows = ReadReport(report);
        QCOMPARE(rows.size(), kFleet);
        QHash<QString, QString> results;
        for (const auto& row : rows) results.insert(row.value(QStringLiteral("host")), ResultOf(row));
        QCOMPARE(results.value(FleetAddress(0)), QStringLiteral("OK"));
        QCOMPARE(results.value(FleetAddress(1)), QStringLiteral("OK"));
        QCOMPARE(results.value(FleetAddress(2)), QStringLiteral("NG ライト"));
        QCOMPARE(results.value(FleetAddress(3)), QStringLiteral("SKIP"));
        for (const auto& row : rows) QCOMPARE(row.value(QStringLiteral("expected_version")), kNewVersion);

        // "失敗分を再試行": the report's failures alone are selected.
        f.window.Model().SetRows({});
        QVERIFY(f.window.LoadRetryReport(report));
        QCOMPARE(f.window.Model().rowCount(), 1);
        QCOMPARE(f.window.Model().Row(0).address, FleetAddress(2));
        QCOMPARE(f.window.Model().SelectedRows(), QList<int>({0}));

        // Retried into the report it read: the rows of the R/Ws not retried stay.
        QVERIFY(f.window.SaveReport(report));
        QCOMPARE(ReadReport(report).size(), kFleet);
        f.boxes.texts.clear();
        f.window.BtUpdate->click();
        QVERIFY(f.WaitForEnd());
        const auto again = ReadReport(report);
        QCOMPARE(again.size(), kFleet);
        for (const auto& row : again)
            QCOMPARE(ResultOf(row), results.value(row.value(QStringLiteral("host"))));
        QVERIFY(f.boxes.texts.size() == 1 && !f.boxes.texts.first().contains(QStringLiteral("image_sha256")));
    }

    // A report written for another image: its retry is refused, naming both images, unless the user
    // says to go on with the loaded one.
    void retryOfAnotherImage_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("no") << int(QMessageBox::No) << false;
        QTest::newRow("yes") << int(QMessageBox::Yes) << true;
    }

    void retryOfAnotherImage() {
        QFETCH(int, answer);
        QFETCH(bool, loaded);
        QTemporaryDir dir;
        const QString report = dir.filePath(QStringLiteral("other.csv"));
        const QString other = QString(64, QLatin1Char('e'));
        const QString mine = FleetRun::ColumnsOf({}).imageSha256;
        {
            ReportFile file;
            QVERIFY(
                file.Open(report, {0x1234, other, {}}, {{FleetAddress(0), 9004}, {FleetAddress(1), 9004}}));
            HostResult ok;
            ok.host = {FleetAddress(1), 9004};
            ok.outcome = Outcome::Ok;
            QVERIFY(file.Write(1, ok));
            QVERIFY(file.Close());
        }
        MessageBoxCatcher boxes;
        boxes.answer = QMessageBox::StandardButton(answer);
        UpdateJournal journal(dir.filePath(QStringLiteral("journal.jsonl")));
        FleetWindow window(journal);
        QCOMPARE(window.LoadRetryReport(report), loaded);
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts.first().contains(other) && boxes.texts.first().contains(mine),
                 qPrintable(boxes.texts.first()));
        QCOMPARE(window.Model().rowCount(), loaded ? 1 : 0);
    }

    // A report read while its own image was loaded, then another image loaded: the update asks
    // again, naming both, and with no nothing starts.
    void retryAfterAnotherImageLoaded() {
        QTemporaryDir dir;
        const QString report = dir.filePath(QStringLiteral("report.csv"));
        const QString builtIn = FleetRun::ColumnsOf({}).imageSha256;
        {
            ReportFile file;
            QVERIFY(file.Open(report, {0x1234, builtIn, {}}, {{FleetAddress(0), 9004}}));
            QVERIFY(file.Close());
        }
        // Sixteen bytes over the built-in image.
        QFile hex(dir.filePath(QStringLiteral("fw.hex")));
        QVERIFY(hex.open(QIODevice::WriteOnly));
        hex.write(":02000004FFFCFF\n:1001000000112233445566778899AABBCCDDEEFFF7\n:00000001FF\n");
        hex.close();
        MessageBoxCatcher boxes;
        boxes.answer = QMessageBox::No;
        UpdateJournal journal(dir.filePath(QStringLiteral("journal.jsonl")));
        FleetWindow window(journal);
        QVERIFY(window.LoadRetryReport(report));
        QVERIFY(boxes.texts.isEmpty());
        QVERIFY(window.LoadImage(hex.fileName()));
        window.BtUpdateClick();
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(
            boxes.texts.first().contains(builtIn) && boxes.texts.first().contains(QStringLiteral("fw.hex")),
            qPrintable(boxes.texts.first()));
        QVERIFY(!window.Running());
    }

    // Another program has the UDP configuration port bound: the run's refusal names it, and no R/W
    // is touched.
    void portHeldByAnotherProgram() {
        if (qEnvironmentVariableIsSet(kHoldsUdp)) {
            QUdpSocket socket;
            QVERIFY(socket.bind(QHostAddress(QStringLiteral("127.0.0.1")),
                                quint16(qEnvironmentVariableIntValue(kHoldsUdp)),
                                QUdpSocket::DontShareAddress));
            fputs("bound\n", stdout);
            fflush(stdout);
            QFile in;
            QVERIFY(in.open(stdin, QIODevice::ReadOnly));
            in.readLine();  // until the test lets go
            return;
        }
        WindowFleet f({});
        QVERIFY(f.ready);
        QProcess holder;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kHoldsUdp), QString::number(TestUdpPort()));
        holder.setProcessEnvironment(env);
        holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("portHeldByAnotherProgram")});
        QVERIFY(QTest::qWaitFor(
            [&] {
                holder.waitForReadyRead(100);
                return holder.canReadLine() && holder.peek(4096).contains("bound\n");
            },
            10000));
        const qint64 pid = holder.processId();
        f.window.BtCheck->click();
        QVERIFY(f.WaitForEnd());
        holder.write("end\n");
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(10000));
        const QString who = QStringLiteral("（%1, PID %2）")
                                .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName())
                                .arg(pid);
        QTRY_COMPARE(f.boxes.texts.size(), 1);
        QVERIFY2(f.boxes.texts.first().contains(who), qPrintable(f.boxes.texts.first()));
        for (const auto& sim : f.sims) QCOMPARE(sim->Server().AcceptedCount(), 0);
    }

    void canary_data() {
        QTest::addColumn<QStringList>("traits");
        QTest::addColumn<QStringList>("results");
        QTest::newRow("canary NG: the rest not started")
            << QStringList({"refusePage=10", "", "", ""})
            << QStringList({"NG ライト", "未実行", "未実行", "未実行"});
        QTest::newRow("canary OK: the rest follow")
            << QStringList({"", "", "", ""}) << QStringList({"OK", "OK", "OK", "OK"});
    }

    void canary() {
        QFETCH(QStringList, traits);
        WindowFleet f(traits);
        QVERIFY(f.ready);
        f.window.EdCanary->setValue(1);
        f.window.EdParallel->setValue(kFleet);
        f.boxes.answer = QMessageBox::Yes;
        f.window.BtUpdate->click();
        QVERIFY(f.WaitForEnd());
        QTEST(f.Results(), "results");
    }

    // 停止 once: no further R/W starts, the running ones finish. Twice (after its question): the
    // running ones stop where they stand; their rows offer the re-write, which recovers them.
    void stops_data() {
        QTest::addColumn<int>("stops");
        QTest::addColumn<QStringList>("results");
        QTest::newRow("first stop") << 1 << QStringList({"OK", "OK", "未実行", "未実行"});
        QTest::newRow("second stop") << 2 << QStringList({"中断 ライト", "中断 ライト", "未実行", "未実行"});
    }

    void stops() {
        QFETCH(int, stops);
        WindowFleet f(QStringList(kFleet, QStringLiteral("slowWrite")));
        QVERIFY(f.ready);
        const QString report = f.dir.filePath(QStringLiteral("report.csv"));
        QVERIFY(f.StartTwoWriting(report));
        // A running R/W shows what its check found.
        QCOMPARE(f.window.Model().Row(0).model, QStringLiteral("N417W4"));
        QCOMPARE(f.window.Model().Row(0).romBefore, kOldVersion);
        for (int s = 0; s < stops; ++s) f.window.BtStop->click();
        QVERIFY(f.WaitForEnd());
        QTEST(f.Results(), "results");
        // The confirmation, and for the second stop its own question.
        QCOMPARE(f.boxes.texts.size(), stops);
        QCOMPARE(ReadReport(report).size(), kFleet);
        if (stops < 2)
            return;
        QVERIFY(f.window.Model().Row(0).cutOff);
        QVERIFY(!f.window.Model().Row(2).cutOff);
        FleetLogDialog* log = f.window.ShowRowLog(0);
        QVERIFY(log);
        QVERIFY(log->BtRewrite->isVisible());
        QVERIFY(log->BtRewrite->isEnabled());
        QVERIFY2(log->STCutOff->text().contains(QStringLiteral("ライト")), qPrintable(log->STCutOff->text()));
        log->BtRewrite->click();
        QVERIFY(f.window.Running());
        QVERIFY(f.WaitForEnd());
        QCOMPARE(f.Result(0), QStringLiteral("OK"));
        QVERIFY(f.Updated(0));
        QVERIFY(!f.window.Model().Row(0).cutOff);
        log->ReloadHistory();
        QVERIFY(!log->BtRewrite->isVisible());
        QCOMPARE(log->History->item(0, 1)->text(), QStringLiteral("OK"));
    }

    // The program's main window opens the fleet window from its menu; closing the program while the
    // fleet window's R/Ws run asks there and ends the program only once they have ended.
    void programCloseWaitsForTheFleet() {
        FleetSims sims =
            StartFleetSims(2, [](int, SimOptions& o) { ApplyTraits(QStringLiteral("slowWrite"), o); });
        QVERIFY(!sims.empty());
        FormUnderTest main(sims.front()->Para(), 0);
        QVERIFY(main.Show());
        QVERIFY(main.form.MnFleet->isEnabled());
        FleetWindow* fleet = main.form.MnFleetClick();
        QVERIFY(fleet && fleet->isVisible());
        QCOMPARE(fleet->windowTitle(), QStringLiteral("一括アップデート"));
        QTemporaryDir dir;
        QFile hosts(dir.filePath(QStringLiteral("hosts.txt")));
        QVERIFY(hosts.open(QIODevice::WriteOnly));
        hosts.write(QStringLiteral("%1:%2\n").arg(FleetAddress(1)).arg(sims.front()->Port()).toUtf8());
        hosts.close();
        QVERIFY(fleet->LoadHostsFile(hosts.fileName()));
        fleet->TestPauseMs = kTestPauseMs;
        main.boxes.answer = QMessageBox::Yes;
        fleet->BtUpdate->click();
        QVERIFY(QTest::qWaitFor([&] { return fleet->Model().Row(0).stage == QStringLiteral("ライト"); },
                                kRunTimeoutMs));
        // The main window's own update waits for the fleet's: every way to start it says so.
        const auto turnTo = [&main] {
            main.form.activateWindow();
            return QTest::qWaitForWindowActive(&main.form);
        };
        main.form.TB_Write->click();
        QVERIFY(turnTo());
        QTest::keySequence(&main.form, QKeySequence(Qt::CTRL | Qt::Key_U));
        QVERIFY(turnTo());
        QTest::keySequence(&main.form, QKeySequence(Qt::Key_F9));
        QCOMPARE(main.boxes.texts.size(), 4);
        for (const QString& text : main.boxes.texts.mid(1))
            QVERIFY2(text.contains(QStringLiteral("一括アップデートの実行中")), qPrintable(text));
        QVERIFY(::Updated(sims[0]->Flash().Data()) != ::Updated(EmbeddedFirmwareImage()));
        QVERIFY(!main.form.close());
        QVERIFY(main.form.isVisible());
        QVERIFY(fleet->Running());
        QVERIFY(QTest::qWaitFor([&] { return !main.form.isVisible(); }, kRunTimeoutMs));
        QVERIFY(!fleet->isVisible());
        QCOMPARE(fleet->Model().Row(0).result, FleetResult::Ok);
        QCOMPARE(main.boxes.texts.size(),
                 5);  // the update's confirmation, three refusals, the close's question
        QVERIFY(main.boxes.texts.last().contains(QStringLiteral("閉じますか")));
    }

    // Closing while R/Ws run asks; yes follows the first stop, and the window closes when the
    // running ones have ended, with their rows in the report.
    void closeWhileRunning() {
        WindowFleet f(QStringList(kFleet, QStringLiteral("slowWrite")));
        QVERIFY(f.ready);
        const QString report = f.dir.filePath(QStringLiteral("report.csv"));
        QVERIFY(f.StartTwoWriting(report));
        QVERIFY(!f.window.close());
        QVERIFY(f.window.isVisible());
        QCOMPARE(f.boxes.texts.size(), 2);
        QVERIFY(f.WaitForEnd());
        QTRY_VERIFY(!f.window.isVisible());
        QCOMPARE(f.Results(), QStringList({"OK", "OK", "未実行", "未実行"}));
        QCOMPARE(ReadReport(report).size(), kFleet);
    }
};

QTEST_MAIN(TestFleetWindow)
#include "tst_fleetwindow.moc"
