/*
 * Drives the updater's main window through QtTest. Most slots build a TestForm, which counts the
 * update workflow and the message boxes instead of running them, and check captions, menus,
 * shortcuts, the log pane, the wait window, closing and the result sounds. Constructing a form
 * creates the global FlashWrRXCont controller. init checks before every slot that it is null
 * again, so each slot's form must have released it when it goes out of scope. Slots that need the
 * first-showing handler to have run call ShowAndSettle first. Only resultSounds runs a real
 * update: it uses the in-process simulator through FormUnderTest, with a RecordingPlayer capturing
 * what would be played.
 */
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <memory>

#include "FormUnderTest.h"
#include "SimHarness.h"
#include "TRXProgAppForm.h"
#include "WavePlayer.h"
#include "controller/TFlashWrRXCont.h"
#include "dialogs/TGuage1Dlg.h"
#include "dialogs/UiLook.h"

namespace {

// Records what the window plays instead of playing it.
class RecordingPlayer : public SoundPlayer {
  public:
    // Holds the caller's list by reference and keeps no copy of its own, so the test reads the
    // plays straight from its own list.
    explicit RecordingPlayer(QList<QByteArray>& played) : m_played(played) {}
    // Appends the exact bytes instead of sounding them, so resultSounds can count the plays and
    // compare each with the resource file byte for byte.
    void Play(const QByteArray& wave) override { m_played.append(wave); }
    void Stop() override {}

  private:
    QList<QByteArray>& m_played;
};

// The caption a form has from construction; kSuffix is appended once the window has been shown,
// and captionSuffixOnce checks it is appended only once.
const QString kCaption = QStringLiteral("VQ7 ファームウェアアップデート");
const QString kSuffix = QStringLiteral(" for VQ7X-N417W4");

// The main window with the update workflow and the message boxes counted instead of run, and the
// connection question answered in re-write mode, which needs no network at all.
class TestForm : public TRXProgAppForm {
  public:
    TestForm() {
        ConnectionQuestion = [](tagTCPIPPara& para, int& reWriteMode) {
            para.IPAddr = QStringLiteral("127.0.0.2");
            para.CPortNum = 10777;
            reWriteMode = 1;
            return true;
        };
    }
    // Counts the call and then runs onUpdate, so a test can act from inside the operation while
    // FirmUpdate is still on the stack, as closeDuringOperation does.
    void FirmUpdate() override {
        ++updates;
        if (onUpdate)
            onUpdate();
    }
    // Counted, not shown, so no modal box blocks the test's event loop; ShowMessageBox is dropped
    // outright.
    void ShowErrorBox(const QString&) override { ++errorBoxes; }
    void ShowMessageBox(const QString&) override {}

    // Both counters start at zero for every form; keys and fileExitReleasesController compare them
    // with the number of each outcome they expect.
    int updates = 0;
    int errorBoxes = 0;
    std::function<void()> onUpdate;
};

// Shown, active, and past its first-showing handler.
void ShowAndSettle(TestForm& form) {
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // QTRY_VERIFY keeps the event loop running until the suffix appears, that is, until the
    // first-showing handler has run. A failing QVERIFY here returns from this helper only, but it
    // still marks the slot failed.
    QTRY_VERIFY(form.windowTitle().endsWith(kSuffix));
}

QStringList MemoLines(const TRXProgAppForm& form) {
    // When the text ends in a newline, split leaves an empty last item, which is dropped: "a\nb\n"
    // gives a and b, and an empty text gives an empty list.
    QStringList lines = form.SPTMemo->toPlainText().split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QList<QAction*> AllActions(QMenu* menu) {
    // Depth first: each action is followed by the actions of its submenu, so the shortcut check in
    // maintenanceMenus also reaches nested items.
    QList<QAction*> all;
    const QList<QAction*> actions = menu->actions();
    for (QAction* a : actions) {
        all << a;
        if (a->menu())
            all << AllActions(a->menu());
    }
    return all;
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
  private slots:
    // QtTest runs init before every slot; a controller still present here means the previous
    // slot's form did not release it.
    void init() { QVERIFY(!FlashWrRXCont); }

    void construction() {
        TestForm form;
        QCOMPARE(form.windowTitle(), kCaption);
        QVERIFY(FlashWrRXCont);
        // The controller starts with debug lines and both byte dumps off.
        QCOMPARE(FlashWrRXCont->DispDebugInfo, 0);
        QCOMPARE(FlashWrRXCont->DispTxInfo, 0);
        QCOMPARE(FlashWrRXCont->DispRecInfo, 0);
        QCOMPARE(form.ResetWait, 1000);
        QCOMPARE(form.ProgModeSw, 1);
        QCOMPARE(form.MCUPara.Speed, 115200);
        QCOMPARE(form.CGauge1->value(), 0);
        QCOMPARE(form.STTitle->font().pixelSize(), 24);
        QCOMPARE(form.TB_Write->toolTip(), QStringLiteral("ファームアップデート"));
        // The embedded image is already loaded by the constructor, before any update is asked for.
        QVERIFY(FlashWrRXCont->ImageLoaded);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.STAddr->isHidden());
        // Central widget plus status bar make 307 pixels of height, and the window is 499 wide;
        // the menu bar is not part of the 307.
        QCOMPARE(form.centralWidget()->height() + form.StatusBar->height(), 307);
        QCOMPARE(form.width(), 499);
    }

    // Captions and keys of every menu item.
    void menus_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QKeySequence>("keys");
        // Row names are the action member names; an empty QKeySequence means the item has no
        // shortcut at all.
        QTest::newRow("FileExit1") << "FileExit1"
                                   << "終了(&X)" << QKeySequence();
        QTest::newRow("MnSetConfig") << "MnSetConfig"
                                     << "環境設定..." << QKeySequence();
        QTest::newRow("MnSetCOMPort") << "MnSetCOMPort"
                                      << "COMポートの設定..." << QKeySequence();
        QTest::newRow("Open1") << "Open1"
                               << "Open" << QKeySequence();
        QTest::newRow("Clsoe1") << "Clsoe1"
                                << "Clsoe" << QKeySequence();
        QTest::newRow("Rom1") << "Rom1"
                              << "Romバージョン取得" << QKeySequence();
        QTest::newRow("Boot1") << "Boot1"
                               << "Bootモードへ" << QKeySequence();
        QTest::newRow("N2") << "N2"
                            << "アップデート" << QKeySequence(Qt::CTRL | Qt::Key_U);
        QTest::newRow("HelpAbout1") << "HelpAbout1"
                                    << "バージョン情報(&A)..." << QKeySequence();
        QTest::newRow("MnClear") << "MnClear"
                                 << "クリア" << QKeySequence(Qt::Key_F4);
        QTest::newRow("MnProgram") << "MnProgram"
                                   << "書込" << QKeySequence(Qt::Key_F9);
    }
    void menus() {
        QFETCH(QString, item);
        QFETCH(QString, caption);
        QFETCH(QKeySequence, keys);
        TestForm form;
        // Maps each row name to the form's action, so one table drives all eleven rows.
        const QHash<QString, QAction*> items{{"FileExit1", form.FileExit1},
                                             {"MnSetConfig", form.MnSetConfig},
                                             {"MnSetCOMPort", form.MnSetCOMPort},
                                             {"Open1", form.Open1},
                                             {"Clsoe1", form.Clsoe1},
                                             {"Rom1", form.Rom1},
                                             {"Boot1", form.Boot1},
                                             {"N2", form.N2},
                                             {"HelpAbout1", form.HelpAbout1},
                                             {"MnClear", form.MnClear},
                                             {"MnProgram", form.MnProgram}};
        QAction* a = items.value(item);
        QCOMPARE(a->text(), caption);
        QCOMPARE(a->shortcut(), keys);
    }

    void maintenanceMenus() {
        TestForm form;
        QStringList bar;
        const QList<QAction*> top = form.menuBar()->actions();
        // Only visible top-level menus are listed, so the command and settings menus may exist
        // while staying out of the bar.
        for (QAction* a : top)
            if (a->isVisible())
                bar << a->text();
#ifdef VQ7_MAINTENANCE_MENUS
        // With the maintenance-menu macro defined, the command and settings menus show between
        // File and Firmware; otherwise only the three menus do.
        QCOMPARE(bar, QStringList({"ファイル(&F)", "コマンド", "設定", "ファーム(&E)", "ヘルプ(&H)"}));
#else
        QCOMPARE(bar, QStringList({"ファイル(&F)", "ファーム(&E)", "ヘルプ(&H)"}));
#endif
        // Shown or hidden, these two menus must give the keyboard no way in: no mnemonic in the
        // title and no shortcut on any item, nested ones included.
        for (QMenu* hidden : {form.MnCmd, form.MnConfig}) {
            QVERIFY(hidden->title().indexOf(QLatin1Char('&')) < 0);  // no Alt key either
            const QList<QAction*> actions = AllActions(hidden);
            for (QAction* a : actions) QVERIFY2(a->shortcut().isEmpty(), qPrintable(a->text()));
        }
    }

    // The keys reach their handlers from anywhere in the window.
    void keys_data() {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<int>("checkOk");
        QTest::addColumn<int>("updates");
        QTest::addColumn<int>("errorBoxes");
        // With RWCheckOK set, the key runs the update once; without it, the window shows one error
        // box instead and never calls FirmUpdate.
        QTest::newRow("F9, R/W checked") << QKeySequence(Qt::Key_F9) << 1 << 1 << 0;
        QTest::newRow("Ctrl+U, R/W checked") << QKeySequence(Qt::CTRL | Qt::Key_U) << 1 << 1 << 0;
        QTest::newRow("F9, R/W not checked") << QKeySequence(Qt::Key_F9) << 0 << 0 << 1;
        QTest::newRow("Ctrl+U, R/W not checked") << QKeySequence(Qt::CTRL | Qt::Key_U) << 0 << 0 << 1;
    }
    void keys() {
        QFETCH(QKeySequence, keys);
        QFETCH(int, checkOk);
        QFETCH(int, updates);
        QFETCH(int, errorBoxes);
        TestForm form;
        ShowAndSettle(form);
        FlashWrRXCont->RWCheckOK = checkOk;
        // The log pane takes focus and receives the keys first, yet the window's shortcuts must
        // still fire.
        form.SPTMemo->setFocus();
        QTest::keySequence(&form, keys);
        QCOMPARE(form.updates, updates);
        QCOMPARE(form.errorBoxes, errorBoxes);
    }

    void toolButton() {
        TestForm form;
        ShowAndSettle(form);
        FlashWrRXCont->RWCheckOK = 1;
        // A real mouse click on the tool button reaches the same FirmUpdate path as F9 and Ctrl+U.
        QTest::mouseClick(form.TB_Write, Qt::LeftButton);
        QCOMPARE(form.updates, 1);
    }

    void f4ClearsLog() {
        TestForm form;
        ShowAndSettle(form);
        // Forced with 1, so the line shows whatever the debug setting is (see logRule).
        form.AddLog(QStringLiteral("line"), 1);
        QVERIFY(!form.SPTMemo->toPlainText().isEmpty());
        QTest::keyClick(&form, Qt::Key_F4);
        QVERIFY(form.SPTMemo->toPlainText().isEmpty());
    }

    void captionSuffixOnce() {
        TestForm form;
        ShowAndSettle(form);
        form.hide();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Gives the first-showing handler time to append the suffix again if it ran a second time;
        // the title must still carry the suffix only once.
        QTest::qWait(20);
        QCOMPARE(form.windowTitle(), kCaption + kSuffix);
    }

    void logRule_data() {
        QTest::addColumn<int>("debug");
        QTest::addColumn<int>("force");
        QTest::addColumn<bool>("shown");
        // A line shows when debug display is on or the line is forced; only the row with 0 and 0
        // hides it.
        QTest::newRow("debug off, unforced") << 0 << 0 << false;
        QTest::newRow("debug off, forced") << 0 << 1 << true;
        QTest::newRow("debug on, unforced") << 1 << 0 << true;
        QTest::newRow("debug on, forced") << 1 << 1 << true;
    }
    void logRule() {
        QFETCH(int, debug);
        QFETCH(int, force);
        QFETCH(bool, shown);
        TestForm form;
        // The rule reads the form's own DispDebugInfo, not the controller's.
        form.DispDebugInfo = debug;
        form.AddLog(QString(), 1);  // an empty line is a line like any other
        // Trace with debug 0 and force 0: only the empty line stays, so MemoLines gives one empty
        // item. Every other row adds "Clse COM Port" as a second item.
        form.AddLog(QStringLiteral("Clse COM Port"), force);
        QCOMPARE(MemoLines(form),
                 shown ? QStringList({QString(), "Clse COM Port"}) : QStringList({QString()}));
    }

    void logClearsAtThousandLines_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        // The log is emptied when it already holds 1000 lines, before the new line goes in. So 999
        // lines plus one gives 1000, and 1000 plus one leaves only "next".
        QTest::newRow("999 lines") << 999 << 1000;
        QTest::newRow("1000 lines") << 1000 << 1;
    }
    void logClearsAtThousandLines() {
        QFETCH(int, before);
        QFETCH(int, after);
        TestForm form;
        // Forced lines, so the debug setting cannot hide any of them.
        for (int i = 0; i < before; ++i) form.AddLog(QString::number(i), 1);
        QCOMPARE(MemoLines(form).size(), before);
        form.AddLog(QStringLiteral("next"), 1);
        const QStringList lines = MemoLines(form);
        QCOMPARE(lines.size(), after);
        QCOMPARE(lines.last(), QStringLiteral("next"));
    }

    void menuHandlers() {
        TestForm form;
        // Of these three items only Close writes to the log; Open and the COM port item leave it
        // unchanged.
        form.Clsoe1->trigger();
        form.Open1->trigger();
        form.MnSetCOMPort->trigger();
        QCOMPARE(MemoLines(form), QStringList({"Clse COM Port"}));
        // Cleared so that the Boot check sees that item's line alone.
        form.SPTMemo->clear();
        form.Boot1->trigger();  // the link is closed: the request times out, and still reports success
        QCOMPARE(MemoLines(form), QStringList({"SetProgMode :  : OK"}));
    }

    // The wait window the controller shows during the search: caption and one line only.
    void waitWindow() {
        TestForm form;
        // The controller refers to the window only by the returned handle. The dialog is a hidden
        // child of the form, which is what lets findChild find it.
        const int handle = form.CreateWaitWindow();
        TGuage1Dlg* w = form.findChild<TGuage1Dlg*>();
        QVERIFY(w);
        QVERIFY(!w->isVisible());
        form.ShowWaitWindow(handle, QStringLiteral("しばらくお待ちください"),
                            QStringLiteral("------- Check VQ7 R/W ----------"));
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("しばらくお待ちください"));
        QCOMPARE(w->Label1->text(), QStringLiteral("------- Check VQ7 R/W ----------"));
        // Button, panel and progress bar stay hidden and the system menu hint is off, so only the
        // caption and the one label show.
        QVERIFY(w->Button1->isHidden());
        QVERIFY(w->Panel2->isHidden());
        QVERIFY(w->ProgressBar1->isHidden());
        QVERIFY(!(w->windowFlags() & Qt::WindowSystemMenuHint));
        // The dialog is gone as soon as the call returns, not later through the event loop, as the
        // empty findChild proves.
        form.DestroyWaitWindow(handle);
        QVERIFY(!form.findChild<TGuage1Dlg*>());
    }

    // A close asked for while an operation runs waits until it has returned; then the
    // controller is released.
    void closeDuringOperation_data() {
        QTest::addColumn<bool>("closeBox");
        // Two ways of asking: the controller's RequestClose, and an ordinary close of the window
        // as the close box gives.
        QTest::newRow("controller asks") << false;
        QTest::newRow("close box") << true;
    }
    void closeDuringOperation() {
        QFETCH(bool, closeBox);
        TestForm form;
        ShowAndSettle(form);
        FlashWrRXCont->RWCheckOK = 1;
        bool aliveAfterRequest = false;
        // onUpdate runs inside FirmUpdate, so the close is asked for while the operation is still
        // on the stack.
        form.onUpdate = [&] {
            if (closeBox)
                form.close();
            else
                form.RequestClose();
            QTest::qWait(20);  // the operation keeps pumping events
            // Sampled inside the operation: the window must still be shown and the controller
            // still present.
            aliveAfterRequest = FlashWrRXCont != nullptr && form.isVisible();
        };
        form.TB_Write->click();
        QVERIFY(aliveAfterRequest);
        // After click returns, the postponed close happens through the event loop; QTRY_VERIFY
        // waits for it, and the controller must then be gone.
        QTRY_VERIFY(!form.isVisible());
        QVERIFY(!FlashWrRXCont);
    }

    void fileExitReleasesController() {
        TestForm form;
        ShowAndSettle(form);
        form.FileExit1->trigger();
        QVERIFY(!form.isVisible());
        QVERIFY(!FlashWrRXCont);
        // Exit also empties SoundOK.
        QVERIFY(form.SoundOK.isEmpty());
        form.TB_Write->click();  // nothing left to run: no crash, nothing shown
        QCOMPARE(form.updates + form.errorBoxes, 0);
    }

    // Qt's own words read Japanese like the rest of the window, whatever the system's language: the
    // error box's button and the menu Qt gives the log pane's text.
    void qtTextsInJapanese() {
        QVERIFY(InstallJapaneseQtTexts());
        // A plain TRXProgAppForm, not TestForm, so the real ShowErrorBox opens a modal box.
        TRXProgAppForm form;
        QStringList buttons;
        // ShowErrorBox blocks in the box's own event loop. This timer fires every 5 ms inside that
        // loop, records the buttons of any visible box and closes it with Yes, so the call
        // returns.
        QTimer look;
        connect(&look, &QTimer::timeout, this, [&buttons] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    for (const QAbstractButton* b : box->buttons()) buttons << b->text();
                    box->done(QMessageBox::Yes);
                }
        });
        look.start(5);
        form.ShowErrorBox(QStringLiteral("R/Wモジュールが見つかりませんでした。"));
        look.stop();
        // One button only, whose text starts with the Japanese word for yes; startsWith leaves
        // room for any text after the word.
        QCOMPARE(buttons.size(), 1);
        QVERIFY2(buttons.first().startsWith(QStringLiteral("はい")), qPrintable(buttons.first()));

        // The caller owns the menu that createStandardContextMenu returns, so unique_ptr deletes
        // it at the end of the slot.
        const std::unique_ptr<QMenu> menu(form.SPTMemo->createStandardContextMenu());
        QStringList items;
        for (const QAction* a : menu->actions())
            if (!a->isSeparator())
                items << a->text();
        // Items are matched by prefix, so any text after a caption does not matter; copy and
        // select-all must each appear exactly once.
        const auto count = [&items](const QString& prefix) {
            return std::count_if(items.cbegin(), items.cend(),
                                 [&](const QString& t) { return t.startsWith(prefix); });
        };
        QVERIFY2(count(QStringLiteral("コピー")) == 1 && count(QStringLiteral("すべてを選択")) == 1,
                 qPrintable(items.join(QStringLiteral(" | "))));
    }

    // The stage lines' results stand in one column in the log's font: there a Latin letter or a
    // blank is half as wide as a kana.
    void stageLinesLineUp() {
        TRXProgAppForm form;
        const QFontMetricsF metrics(form.SPTMemo->font());
        // The reference width: four full-width characters and three blanks make eleven half
        // widths.
        const qreal column = metrics.horizontalAdvance(QStringLiteral("書込設定   "));
        // Each name also makes eleven half widths. For example, ID照合 is two Latin letters, two
        // kanji and five blanks (2+4+5), and ベリファイ is five kana and one blank (10+1).
        for (const char* name : {"ID照合     ", "イレース   ", "ライト     ", "ベリファイ "})
            QCOMPARE(metrics.horizontalAdvance(QString::fromUtf8(name)), column);
    }

    // Each result plays its own embedded sound, exactly as embedded (8-bit mono PCM, one fmt and
    // one data chunk), and only once.
    void resultSounds_data() {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("sound");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("sampleBytes");
        // Rates and sizes as embedded: 29312 one-byte samples at 22050 Hz last about 1.33 s, and
        // 6368 at 11025 Hz about 0.58 s.
        QTest::newRow("OK") << true << QStringLiteral("Sound_ring5") << 22050 << 29312;
        QTest::newRow("NG") << false << QStringLiteral("Sound_alarm1") << 11025 << 6368;
    }
    void resultSounds() {
        QFETCH(bool, ok);
        QFETCH(QString, sound);
        QFETCH(int, rate);
        QFETCH(int, sampleBytes);
        QFile file(QStringLiteral(":/WAVE/") + sound);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray wave = file.readAll();
        const WaveInfo info = ParseWave(wave);
        QVERIFY(info.valid);
        QCOMPARE(info.channels, 1);
        QCOMPARE(info.bitsPerSample, 8);
        QCOMPARE(info.sampleRate, rate);
        QCOMPARE(info.samples.size(), sampleBytes);
        // 44 bytes are the RIFF header (12), the fmt chunk (24) and the data chunk header (8), so
        // the file holds no other chunk.
        QCOMPARE(wave.size(), 44 + sampleBytes);

        SimOptions options = TestSimOptions();
        if (!ok)
            options.boot.refusePage = 0;  // the write fails
        SimHarness sim(options);
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        FormUnderTest t(sim.Para(), 0);
        // Lowered from the 1000 that construction sets.
        t.form.ResetWait = 100;
        QList<QByteArray> played;
        t.form.SetSoundPlayer(std::make_unique<RecordingPlayer>(played));
        QVERIFY(t.Show());
        // Showing the window plays nothing; only the result does.
        QVERIFY(played.isEmpty());
        t.form.TB_Write->click();
        // The refused first page leaves ErrStage at 3, and a successful update leaves it at 0.
        QCOMPARE(t.form.ErrStage, ok ? 0 : 3);
        QCOMPARE(played.size(), 1);
        // The played bytes equal the resource file, so the sound reaches the player without being
        // converted or trimmed.
        QVERIFY(played.first() == wave);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
