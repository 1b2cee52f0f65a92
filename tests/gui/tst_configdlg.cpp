// The settings dialog as the window runs it: what it shows, what OK stores and hands to the
// controller, and that cancelling changes nothing.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>

#include "TRXProgAppForm.h"
#include "controller/TFlashWrRXCont.h"
#include "dialogs/NumEdit.h"
#include "dialogs/TConfigDlg.h"
#include "dialogs/TRadioGroup.h"

namespace {

using DialogStep = std::function<void(TConfigDlg&)>;

// The default closing step for RunSettings: clicking OK is what makes the dialog store its values
// in the window and hand them on to the controller.
void PressOk(TConfigDlg& dlg) {
    dlg.OKBtn->click();
}

// Runs the window's "環境設定..." handler: once the dialog is up, `edit` changes its controls and
// `end` closes it. False when no dialog came up within five seconds.
bool RunSettings(TRXProgAppForm& form, const DialogStep& edit, const DialogStep& end = PressOk) {
    // Set only once a TConfigDlg was found as the active modal widget, so a caller sees false when
    // the handler never brought one up.
    bool seen = false;
    int ticks = 0;
    // The handler below is expected to return only after the dialog closes, so the timer is
    // started before the call and its ticks run inside the dialog's own event loop.
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<TConfigDlg*>(QApplication::activeModalWidget());
        if (!dlg) {
            // 500 ticks of 10 ms give the five-second limit; after it any TConfigDlg under the
            // form is rejected, so a dialog that came up without becoming the active modal widget
            // still lets the handler return.
            if (++ticks > 500) {
                timer.stop();
                const QList<TConfigDlg*> stray = form.findChildren<TConfigDlg*>();
                for (TConfigDlg* d : stray) d->reject();
            }
            return;
        }
        // Stopped before `edit` and `end` run, so a step that opens nested event loops (a click, a
        // key) cannot re-enter this lambda and act on the dialog twice.
        timer.stop();
        seen = true;
        // An empty DialogStep, as okWithoutChanges passes, opens and closes the dialog with no
        // edits.
        if (edit)
            edit(*dlg);
        end(*dlg);
    });
    timer.start();
    form.MnSetConfigClick();
    return seen;
}

// Splitting "a\nb\n" gives "a", "b" and an empty last entry, which is dropped; an empty memo
// therefore yields an empty list rather than one empty line.
QStringList MemoLines(const TRXProgAppForm& form) {
    QStringList lines = form.SPTMemo->toPlainText().split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The combo box's item texts in index order, so a test can compare the whole list at once.
QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

// Freq is printed with 9 significant digits so the float's rounding stays visible: 13.56f prints
// as 13.5600004, which okWithoutChanges expects.
QString McuState(const tagMCUPara& p) {
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
        .arg(p.ProgSpeed)
        .arg(p.Teibai1)
        .arg(p.Teibai2)
        .arg(double(p.Freq), 0, 'g', 9)
        .arg(p.Speed)
        .arg(p.CPUType)
        .arg(p.RomSize);
}

// Everything the dialog edits, on the window's side, as one comparable text.
QString WindowState(const TRXProgAppForm& f) {
    // Groups are joined by " | " so tests can take section 0 for the MCU fields alone and compare
    // the window with the controller on just those.
    return QStringLiteral("%1 | %2 | %3 %4 %5 | %6 %7")
        .arg(McuState(f.MCUPara))
        .arg(f.ResetWait)
        .arg(f.DispDebugInfo)
        .arg(f.DispTxInfo)
        .arg(f.DispRecInfo)
        .arg(f.InitUserBoot)
        .arg(f.InitScanMode);
}

// RomStart prints as 8 zero-padded hex digits; the last group (device code, start, buffer size,
// ImageLoaded) is what romSize reads back with section 2 of "| ".
QString ControllerState(const TFlashWrRXCont& c) {
    return QStringLiteral("%1 | %2 %3 %4 | %5 %6 %7 %8")
        .arg(McuState(c.MCUPara))
        .arg(c.DispDebugInfo)
        .arg(c.DispTxInfo)
        .arg(c.DispRecInfo)
        .arg(QString::fromLatin1(c.DeviceCode))
        .arg(c.RomStart, 8, 16, QLatin1Char('0'))
        .arg(c.ImageBuffer.size())
        .arg(c.ImageLoaded);
}

}  // namespace

// Every test but layout builds a TRXProgAppForm and reads the controller through FlashWrRXCont,
// which exists once the form is built.
class TestConfigDlg : public QObject {
    Q_OBJECT
  private slots:
    // FlashWrRXCont must be null before each test, so each test's form has to leave no controller
    // behind when it is destroyed.
    void init() { QVERIFY(!FlashWrRXCont); }

    void layout() {
        // Built with no parent and never shown: only the static texts, item lists and widget
        // parents are checked.
        TConfigDlg dlg(nullptr);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("環境設定"));
        QCOMPARE(dlg.OKBtn->text(), QStringLiteral("OK"));
        QVERIFY(dlg.OKBtn->isDefault());
        QCOMPARE(dlg.CancelBtn->text(), QStringLiteral("キャンセル"));
        QCOMPARE(dlg.PageControl1->count(), 2);
        QCOMPARE(dlg.PageControl1->tabText(0), QStringLiteral("マイコン設定"));
        QCOMPARE(dlg.PageControl1->tabText(1), QStringLiteral("プログラム設定"));

        // RomSize is stored as the item's index, so this order fixes the numbers romSize expects:
        // "32K" is 5, "256K" 11, "2M" 18.
        QCOMPARE(Items(dlg.CBSelCPU), QStringList({"RX630", "RX63T", "RX231"}));
        QCOMPARE(Items(dlg.CBRomSize),
                 QStringList({"4K", "8K", "12K", "16K", "24K", "32K", "48K", "64K", "96K", "128K", "192K",
                              "256K", "320K", "384K", "512K", "768K", "1M", "1.5M", "2M"}));
        QVERIFY(dlg.CBSelCPU->isEditable());
        QVERIFY(dlg.CBRomSize->isEditable());
        QStringList labels;
        for (QLabel* l : {dlg.LbSelCPU, dlg.LbRomSize, dlg.LbFreq, dlg.LbFreqUnit, dlg.LbTeibai1,
                          dlg.LbTeibai2, dlg.LbSpeed, dlg.LbResTime})
            labels << l->text();
        QCOMPARE(labels, QStringList({"マイコン", "ROMサイズ", "入力周波数", "MHz", "逓倍比１", "逓倍比２",
                                      "通信スピード", "リセット後の待ち時間"}));
        QCOMPARE(dlg.EdFreq->decimals(), 2);

        QCOMPARE(dlg.RGProgSpeed->title(), QStringLiteral("R/Wスピード"));
        QStringList speeds;
        for (int i = 0; i < dlg.RGProgSpeed->Count(); ++i) speeds << dlg.RGProgSpeed->Button(i)->text();
        // ItemIndex 4, the start-up value in loadsDefaults, is therefore "115.2kbps".
        QCOMPARE(speeds, QStringList({"9600bps", "19.2kbps", "38.4kbps", "56.7kbps", "115.2kbps"}));
        QCOMPARE(dlg.GBDebug->title(), QStringLiteral("デバッグ表示"));
        QCOMPARE(dlg.CBDispDebugInfo->parent(), dlg.GBDebug);
        QCOMPARE(dlg.CBDispTxInfo->parent(), dlg.GBDebug);
        QCOMPARE(dlg.CBDispRecInfo->parent(), dlg.GBDebug);
        QCOMPARE(dlg.GBUserBoot->title(), QStringLiteral("User　Bootモード時"));
        QCOMPARE(dlg.CBInit->parent(), dlg.GBUserBoot);
        QCOMPARE(dlg.CBInitScanMode->parent(), dlg.GBUserBoot);
        QCOMPARE(QStringList({dlg.CBDispDebugInfo->text(), dlg.CBDispTxInfo->text(),
                              dlg.CBDispRecInfo->text(), dlg.CBInit->text(), dlg.CBInitScanMode->text()}),
                 QStringList({"デバッグ用表示", "送信ログの表示", "受信ログの表示", "初期化",
                              "初期化（ScanMode　N417PC）"}));
    }

    // The start-up settings come up unchanged: every edit's bounds admit its default.
    void loadsDefaults() {
        // A fresh form holds the start-up settings; the dialog is opened on them and closed with
        // OK, and each check runs while it is up.
        TRXProgAppForm form;
        QVERIFY(RunSettings(form, [](TConfigDlg& dlg) {
            QCOMPARE(dlg.RGProgSpeed->ItemIndex(), 4);
            QVERIFY(!dlg.CBDispDebugInfo->isChecked());
            QVERIFY(!dlg.CBDispTxInfo->isChecked());
            QVERIFY(!dlg.CBDispRecInfo->isChecked());
            QCOMPARE(dlg.EdFreq->text(), QStringLiteral("13.56"));
            QCOMPARE(dlg.EdTeibai1->text(), QStringLiteral("4"));
            QCOMPARE(dlg.EdTeibai2->text(), QStringLiteral("2"));
            QCOMPARE(dlg.EdSpeed->text(), QStringLiteral("115200"));
            QCOMPARE(dlg.EdResTime->text(), QStringLiteral("1000"));
            QVERIFY(!dlg.CBInit->isChecked());
            QVERIFY(!dlg.CBInitScanMode->isChecked());
            QCOMPARE(dlg.CBSelCPU->currentText(), QStringLiteral("RX231"));
            QCOMPARE(dlg.CBRomSize->currentText(), QStringLiteral("256K"));
        }));
    }

    // CPUType shown as an item and stored back from the item chosen (or typed).
    void cpuType_data() {
        QTest::addColumn<int>("cpuType");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("deviceCode");
        // Each row names the CPUType put in the window, the item the dialog then shows, the text
        // chosen, and the CPUType and device code the controller must end with.
        QTest::newRow("5 shows RX231, RX630 stores 6") << 5 << "RX231"
                                                       << "RX630" << 6 << "7505";
        QTest::newRow("6 shows RX630, RX63T stores 7") << 6 << "RX630"
                                                       << "RX63T" << 7 << "7n05";
        QTest::newRow("7 shows RX63T, RX231 stores 5") << 7 << "RX63T"
                                                       << "RX231" << 5 << "8a02";
        // A type outside 5 to 7 still shows RX231, and typed text that matches no item stores 5.
        QTest::newRow("0 shows RX231, typed RX999 stores 5") << 0 << "RX231"
                                                             << "RX999" << 5 << "8a02";
    }
    void cpuType() {
        QFETCH(int, cpuType);
        QFETCH(QString, shown);
        QFETCH(QString, chosen);
        QFETCH(int, stored);
        QFETCH(QString, deviceCode);
        TRXProgAppForm form;
        // Set before opening, so the dialog's shown item comes from this value.
        form.MCUPara.CPUType = cpuType;
        QVERIFY(RunSettings(form, [&](TConfigDlg& dlg) {
            QCOMPARE(dlg.CBSelCPU->currentText(), shown);
            dlg.CBSelCPU->setEditText(chosen);
        }));
        QCOMPARE(form.MCUPara.CPUType, stored);
        // Checked in three places: the window's record, the controller's copy of it, and the
        // controller's own CPUType field.
        QCOMPARE(FlashWrRXCont->MCUPara.CPUType, stored);
        QCOMPARE(FlashWrRXCont->CPUType, stored);
        QCOMPARE(QString::fromLatin1(FlashWrRXCont->DeviceCode), deviceCode);
    }

    // Number edits: integers are cut toward zero, ratios keep their low byte, the frequency stays
    // a float.
    void numbers_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("stored");
        QTest::newRow("EdTeibai1 4.9") << "EdTeibai1" << 4.9 << "Teibai1 4";
        QTest::newRow("EdTeibai2 1.5") << "EdTeibai2" << 1.5 << "Teibai2 1";
        QTest::newRow("EdResTime 1500.7") << "EdResTime" << 1500.7 << "ResetWait 1500";
        QTest::newRow("EdSpeed 57600.9") << "EdSpeed" << 57600.9 << "Speed 57600";
        QTest::newRow("EdFreq 19.66") << "EdFreq" << 19.66 << "Freq 19.66";
    }
    void numbers() {
        QFETCH(QString, edit);
        QFETCH(double, value);
        QFETCH(QString, stored);
        TRXProgAppForm form;
        QVERIFY(RunSettings(form, [&](TConfigDlg& dlg) {
            // Looked up by object name, so each row's first column must be an edit's object name.
            auto* e = dlg.findChild<NumEdit*>(edit);
            QVERIFY(e);
            e->setValue(value);
        }));
        // The same 'g' format with 4 digits turns 19.66f back into "19.66" for comparison;
        // integers are cut toward zero, 1500.7 becoming 1500.
        const QHash<QString, QString> fields{
            {"EdTeibai1", QStringLiteral("Teibai1 %1").arg(form.MCUPara.Teibai1)},
            {"EdTeibai2", QStringLiteral("Teibai2 %1").arg(form.MCUPara.Teibai2)},
            {"EdResTime", QStringLiteral("ResetWait %1").arg(form.ResetWait)},
            {"EdSpeed", QStringLiteral("Speed %1").arg(form.MCUPara.Speed)},
            {"EdFreq", QStringLiteral("Freq %1").arg(double(form.MCUPara.Freq), 0, 'g', 4)}};
        QCOMPARE(fields.value(edit), stored);
        if (edit == "EdFreq")
            QCOMPARE(form.MCUPara.Freq, 19.66f);  // the single-precision value the setup computes from
        // Section 0 holds only the MCU fields, which must be equal on both sides after OK.
        QCOMPARE(ControllerState(*FlashWrRXCont).section(QLatin1Char('|'), 0, 0),
                 WindowState(form).section(QLatin1Char('|'), 0, 0));
    }

    // The bit rate must be one of the device server's speeds, which follows the MCU to it: any
    // other value keeps OK disabled and shows the note naming them; back to a speed, OK returns.
    void speedRefused_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("accepted");
        // 57600.9 is accepted because it is cut to 57600 before the check.
        for (const double speed : {9600.0, 19200.0, 38400.0, 57600.0, 115200.0, 57600.9})
            QTest::newRow(qPrintable(QString::number(speed))) << speed << true;
        // 56700 is refused although an R/W speed button reads "56.7kbps": only the five rates in
        // the note are accepted.
        for (const double speed : {57000.0, 9700.0, 115100.0, 56700.0})
            QTest::newRow(qPrintable(QString::number(speed))) << speed << false;
    }
    void speedRefused() {
        QFETCH(double, value);
        QFETCH(bool, accepted);
        TRXProgAppForm form;
        const int before = form.MCUPara.Speed;
        // Both start as the opposite of the row's expectation, so the final checks fail if the
        // edit step never ran.
        bool okEnabled = !accepted;
        bool noteShown = accepted;
        QString note;
        QVERIFY(RunSettings(
            form,
            [&](TConfigDlg& dlg) {
                dlg.EdSpeed->setValue(value);
                okEnabled = dlg.OKBtn->isEnabled();
                noteShown = dlg.LbSpeedNote->isVisible();
                note = dlg.LbSpeedNote->text();
                // When accepted this click closes the dialog, so `end` does nothing; when refused
                // the dialog must still be up.
                dlg.OKBtn->click();  // a disabled button does nothing
                if (!accepted) {
                    QVERIFY(dlg.isVisible());
                    // A valid rate brings OK back and hides the note; rejecting then keeps the
                    // window's Speed at its old value.
                    dlg.EdSpeed->setValue(38400);
                    QVERIFY(dlg.OKBtn->isEnabled() && !dlg.LbSpeedNote->isVisible());
                    dlg.reject();
                }
            },
            [](TConfigDlg&) {}));
        QCOMPARE(okEnabled, accepted);
        QCOMPARE(noteShown, !accepted);
        QVERIFY(note.endsWith(QStringLiteral("9600, 19200, 38400, 57600, 115200")));
        QCOMPARE(form.MCUPara.Speed, accepted ? int(value) : before);
    }

    // Debug display switched on in the dialog: the next unforced lines of both the window and the
    // controller appear, and the controller's dump switches follow too.
    void debugDisplayOn() {
        TRXProgAppForm form;
        // Flag 0 lines written before the switch must not appear: after OK the memo holds only the
        // two "after" lines.
        form.AddLog(QStringLiteral("window before"), 0);
        FlashWrRXCont->AddLog(QStringLiteral("controller before"), 0);
        QVERIFY(RunSettings(form, [](TConfigDlg& dlg) {
            dlg.CBDispDebugInfo->setChecked(true);
            dlg.CBDispTxInfo->setChecked(true);
            dlg.CBDispRecInfo->setChecked(true);
        }));
        form.AddLog(QStringLiteral("window after"), 0);
        FlashWrRXCont->AddLog(QStringLiteral("controller after"), 0);
        // The controller's line lands in the window's memo, after the window's own.
        QCOMPARE(MemoLines(form), QStringList({"window after", "controller after"}));
        QCOMPARE(FlashWrRXCont->DispTxInfo, 1);
        QCOMPARE(FlashWrRXCont->DispRecInfo, 1);
    }

    // OK without changes still copies the record and repeats SetTarget; the same range keeps the
    // loaded image.
    void okWithoutChanges() {
        TRXProgAppForm form;
        const QString window = WindowState(form);
        TFlashWrRXCont& cont = *FlashWrRXCont;
        // Spoiling the controller's fields makes the copy on OK visible: Teibai1 9 must return to
        // 4, Speed 9600 to 115200 and "xxxx" to 8a02.
        cont.MCUPara.Teibai1 = 9;
        cont.MCUPara.Speed = 9600;
        qstrncpy(cont.DeviceCode, "xxxx", sizeof cont.DeviceCode);
        QVERIFY(RunSettings(form, {}));
        QCOMPARE(WindowState(form), window);
        // fffc0000 plus 262144 (0x40000) reaches the top of the 32-bit space; the image stays
        // loaded because the range did not change.
        QCOMPARE(ControllerState(cont),
                 QStringLiteral("4 4 2 13.5600004 115200 5 11 | 0 0 0 | 8a02 fffc0000 262144 1"));
    }

    // Cancelling in any way leaves the window and the controller as they were.
    void cancel_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("キャンセル") << "button";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("close box") << "close";
    }
    void cancel() {
        QFETCH(QString, how);
        TRXProgAppForm form;
        // The spoiled code survives only if SetTarget is never called, so a cancel that reached
        // the controller would show in its state.
        qstrncpy(FlashWrRXCont->DeviceCode, "xxxx",
                 sizeof FlashWrRXCont->DeviceCode);  // SetTarget would mend it
        const QString window = WindowState(form);
        const QString controller = ControllerState(*FlashWrRXCont);
        const DialogStep changeEverything = [](TConfigDlg& dlg) {
            dlg.RGProgSpeed->SetItemIndex(0);
            for (QCheckBox* c :
                 {dlg.CBDispDebugInfo, dlg.CBDispTxInfo, dlg.CBDispRecInfo, dlg.CBInit, dlg.CBInitScanMode})
                c->setChecked(true);
            dlg.EdFreq->setValue(19.66);
            dlg.EdTeibai1->setValue(8);
            dlg.EdTeibai2->setValue(4);
            dlg.EdSpeed->setValue(38400);
            dlg.EdResTime->setValue(3000);
            dlg.CBSelCPU->setCurrentIndex(0);
            // Item 18 is "2M" and item 0 "RX630", so every field differs from its start-up value
            // before the dialog is cancelled.
            dlg.CBRomSize->setCurrentIndex(18);
        };
        QVERIFY(RunSettings(form, changeEverything, [&](TConfigDlg& dlg) {
            if (how == "button")
                dlg.CancelBtn->click();
            else if (how == "escape")
                QTest::keyClick(&dlg, Qt::Key_Escape);
            else
                dlg.close();
        }));
        // Window and controller states must match what was taken before the dialog opened,
        // whichever way it was closed.
        QCOMPARE(WindowState(form), window);
        QCOMPARE(ControllerState(*FlashWrRXCont), controller);
    }

    // The ROM size item picks the image range; a new range gets a blank buffer of its own size.
    void romSize_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("range");  // DeviceCode RomStart buffer size, ImageLoaded
        // Each range string is device code, RomStart, buffer size and ImageLoaded; only the
        // unchanged 256K keeps the loaded image.
        QTest::newRow("256K (unchanged)") << "256K" << 11 << "8a02 fffc0000 262144 1";
        QTest::newRow("2M") << "2M" << 18 << "8a02 ffe00000 2097152 0";
        QTest::newRow("32K") << "32K" << 5 << "8a02 ffff8000 32768 0";
        // "300K" matches no item and stores -1; the row expects a 64K range for it.
        QTest::newRow("typed 300K") << "300K" << -1 << "8a02 ffff0000 65536 0";
    }
    void romSize() {
        QFETCH(QString, text);
        QFETCH(int, stored);
        QFETCH(QString, range);
        TRXProgAppForm form;
        // setEditText lets typed text that is not an item reach the dialog.
        QVERIFY(RunSettings(form, [&](TConfigDlg& dlg) { dlg.CBRomSize->setEditText(text); }));
        QCOMPARE(form.MCUPara.RomSize, stored);
        QCOMPARE(FlashWrRXCont->RomSize, stored);
        QCOMPARE(ControllerState(*FlashWrRXCont).section(QLatin1String("| "), 2), range);
        // A ROM size that changes the range leaves ImageLoaded 0, and the new buffer must then
        // hold only 0xFF bytes.
        if (range.endsWith(QLatin1String(" 0")))
            QVERIFY(FlashWrRXCont->ImageBuffer.count(char(0xFF)) == FlashWrRXCont->ImageBuffer.size());
    }
};

// QTEST_MAIN creates the QApplication that RunSettings' activeModalWidget lookup relies on, and
// runs init before each slot.
QTEST_MAIN(TestConfigDlg)
#include "tst_configdlg.moc"
