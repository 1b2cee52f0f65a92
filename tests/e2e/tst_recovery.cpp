// An update cut off after the erase, brought back by simply starting the program again: the real
// main window, its journal of this PC and its question box, against the simulator on 127.0.0.2.

#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "FormUnderTest.h"
#include "SimHarness.h"
#include "controller/TFlashWrRXCont.h"
#include "image/EmbeddedImage.h"
#include "journal/UpdateJournal.h"
#include "workflow/FirmUpdate.h"

namespace {

const QString kWriteNg = StageResultLine(QStringLiteral("ライト"), false);
const QString kSucceeded = QStringLiteral("アップデートが正常に終了しました。");
const QString kFailed = QStringLiteral("アップデートに失敗しました。");
const QString kNotFound = QStringLiteral("R/Wモジュールが見つかりませんでした。");
const QString kRewriteLine = QStringLiteral("再書き込みモードで、ファームのアップデートを実行します。");
const QString kNewVersion = QStringLiteral("ROM Verision : 1.01.0000");
constexpr int kCutPage = 40;
constexpr int kAppRate = 38400;  // the R/W's application, before and after

enum class Cut { Power, Link };

}  // namespace

class TestRecovery : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        QVERIFY(m_data.isValid());
        // Each case has a PC of its own: a journal nobody else wrote.
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("XDG_DATA_HOME", m_home->path().toUtf8());
    }

    void resume_data() {
        QTest::addColumn<Cut>("cut");
        QTest::addColumn<bool>("journal");
        QTest::addColumn<bool>("yes");
        // The R/W lost power: it comes up in its boot program, waiting for bit-rate matching.
        QTest::newRow("power cut, journal, yes") << Cut::Power << true << true;
        QTest::newRow("power cut, journal, no") << Cut::Power << true << false;
        // The PC side went away: the boot program still waits for the next page at its new speed.
        QTest::newRow("link cut, journal, yes") << Cut::Link << true << true;
        // Another PC, or a wiped profile: only the probe finds it (matching at 19,200, or its
        // status at 115,200 where the cut link left it).
        QTest::newRow("power cut, no journal, yes") << Cut::Power << false << true;
        QTest::newRow("link cut, no journal, yes") << Cut::Link << false << true;
    }
    void resume() {
        QFETCH(Cut, cut);
        QFETCH(bool, journal);
        QFETCH(bool, yes);
        SimOptions o = TestSimOptions();
        o.app.bitRate = kAppRate;
        (cut == Cut::Power ? o.boot.powerCutAtPage : o.boot.dropLinkAtPage) = kCutPage;
        SimHarness sim(o);
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        CutFirstUpdate(sim);
        if (QTest::currentTestFailed())
            return;
        if (cut == Cut::Link)
            sim.Rw().ClearFaults();  // the link cut was the PC's, not the device's
        if (!journal)
            QVERIFY(QFile::remove(UpdateJournal::DefaultPath()));
        const QByteArray cutFlash = sim.Flash().Data();

        FormUnderTest again(sim.Para(), 0);
        again.boxes.answer = yes ? QMessageBox::Yes : QMessageBox::No;
        QVERIFY(again.Show());
        QVERIFY(!again.boxes.texts.isEmpty());
        const QString question = again.boxes.texts.first();
        // The journal's question names the stage it was cut in; the probe's knows no stage.
        const QString fromJournal = QStringLiteral("前回のアップデートが終了していません（ライト、");
        QVERIFY2(question.contains(fromJournal) == journal, qPrintable(question));
        QVERIFY2(question.contains(QStringLiteral("ブートプログラムで待機")), qPrintable(question));
        QVERIFY2(question.contains(QStringLiteral("書き込むファーム: built-in（CRC ")), qPrintable(question));
        const QStringList lines = again.MemoLines();
        if (!yes) {
            // As if nothing had been offered: not found, the error box, nothing written.
            QVERIFY(lines.contains(kNotFound));
            QCOMPARE(again.boxes.texts.mid(1), QStringList{kNotFound});
            QVERIFY(!FlashWrRXCont->RWCheckOK);
            QVERIFY(sim.Flash().Data() == cutFlash);
            return;
        }
        QVERIFY(lines.contains(kRewriteLine));
        QVERIFY2(lines.contains(kSucceeded), qPrintable(lines.join('\n')));
        QVERIFY(lines.contains(kNewVersion));
        QVERIFY(Updated(sim.Flash().Data()) == Updated(EmbeddedFirmwareImage()));
        QVERIFY(sim.Flash().ProgramComplete());
        // Read back where the application runs: the journal's speed, or found among the others.
        QCOMPARE(sim.Server().SerialBitRate(), kAppRate);
        QCOMPARE(FlashWrRXCont->RWSpeedCode, kSpeed38400);
        // A re-write leaves the toolbar's update off, as the manual one does.
        QVERIFY(!again.form.TB_Write->isEnabled());
    }

    // The PC went away while writing; on a PC without the journal the user sets re-write mode
    // ("再書込み設定..."): the boot program is found at 115,200 bit/s in its programming state and
    // re-written from there, without a power cycle.
    void manualRewriteAfterLinkCut() {
        SimOptions o = TestSimOptions();
        o.app.bitRate = kAppRate;
        o.boot.dropLinkAtPage = kCutPage;
        SimHarness sim(o);
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        CutFirstUpdate(sim);
        if (QTest::currentTestFailed())
            return;
        sim.Rw().ClearFaults();
        QVERIFY(QFile::remove(UpdateJournal::DefaultPath()));

        FormUnderTest again(sim.Para(), 1);
        QVERIFY(again.Show());
        again.form.TB_WriteClick();
        const QStringList lines = again.MemoLines();
        QVERIFY2(lines.contains(kSucceeded), qPrintable(lines.join('\n')));
        QVERIFY(Updated(sim.Flash().Data()) == Updated(EmbeddedFirmwareImage()));
        QVERIFY(sim.Flash().ProgramComplete());
        QCOMPARE(sim.Server().SerialBitRate(), kAppRate);
    }

    // A record of an update cut off at this address, but the R/W answers nothing (switched off):
    // no question, only the not-found box, and nothing is sent to write.
    void oldRecordRwSwitchedOff() {
        SimOptions o = TestSimOptions();
        o.app.silent = true;
        SimHarness sim(o);
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        QVERIFY(UpdateJournal().Append(CutOffRecord(sim, QStringLiteral("built-in"), 0)));

        FormUnderTest f(sim.Para(), 0);
        f.boxes.answer = QMessageBox::Yes;
        QVERIFY(f.Show());
        QCOMPARE(f.boxes.texts, QStringList{kNotFound});
        QVERIFY(!FlashWrRXCont->RWCheckOK);
        QVERIFY(!f.MemoLines().contains(kRewriteLine));
    }

    // The journal cannot be written (a file stands where its folder should): a warning in the log,
    // and the update runs as ever.
    void journalUnwritable() {
        QFile blocker(m_home->filePath(QStringLiteral("vq7update")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        SimHarness sim;
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        FormUnderTest f(sim.Para(), 0);
        QVERIFY(f.Show());
        f.form.TB_WriteClick();
        const QStringList lines = f.MemoLines();
        QVERIFY(lines.contains(kSucceeded));
        QCOMPARE(lines.filter(QStringLiteral("警告: 更新記録を書き込めません")).size(), 1);
    }

  private:
    // The R/W's old firmware, then an update from the window that the simulator's fault cuts off
    // while it writes.
    void CutFirstUpdate(SimHarness& sim) {
        FillOldFirmware(sim.Flash());
        FormUnderTest first(sim.Para(), 0);
        QVERIFY(first.Show());
        first.form.TB_WriteClick();
        QVERIFY(first.MemoLines().contains(kWriteNg));
    }

    QTemporaryDir m_data;
    std::unique_ptr<QTemporaryDir> m_home;
};

QTEST_MAIN(TestRecovery)
#include "tst_recovery.moc"
