// The whole program against the simulator: the real main window, its start-up check and the
// update command, with the device server and the R/W simulated on 127.0.0.2.

#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <stdexcept>

#include "FormUnderTest.h"
#include "SimHarness.h"
#include "Translations.h"
#include "controller/TFlashWrRXCont.h"
#include "dialogs/TConfirm1Dlg.h"
#include "workflow/FirmUpdate.h"

namespace {

const QString kSettingsOk = QStringLiteral("書込設定   : OK");
const QString kSettingsNg = QStringLiteral("書込設定   : NG");
const QString kIdOk = QStringLiteral("ID照合     : OK");
const QString kEraseOk = QStringLiteral("イレース   : OK");
const QString kWriteOk = QStringLiteral("ライト     : OK");
const QString kWriteNg = QStringLiteral("ライト     : NG");
const QString kVerifyOk = QStringLiteral("ベリファイ : OK");
const QString kNewVersion = QStringLiteral("ROM Verision : 1.01.0000");
const QString kSucceeded = QStringLiteral("アップデートが正常に終了しました。");
const QString kFailed = QStringLiteral("アップデートに失敗しました。");

const QStringList kStageTexts = {QStringLiteral("書き込み開始..."), QStringLiteral("書込設定中..."),
                                 QStringLiteral("ID照合中..."),     QStringLiteral("イレース中..."),
                                 QStringLiteral("ライト中..."),     QStringLiteral("ベリファイ中...")};

// A device without faults whose application, once restarted, answers at 9600 bit/s, as re-write
// mode expects.
SimOptions SoundDevice() {
    SimOptions o = TestSimOptions();
    o.boot.appBitRateAfterRestart = 9600;
    return o;
}

// What the result window shows, looked at whenever the program lets events through.
struct ResultView {
    QString label1;
    QString label2;
    int pointSize = 0;
    QColor colour;
    bool windowEnabled = false;
    bool buttonEnabled = false;
    bool mainWindowEnabled = false;
    bool operator==(const ResultView&) const = default;
};

class ResultWindowWatch {
  public:
    explicit ResultWindowWatch(TRXProgAppForm& form) : m_form(form) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
    }
    void Start() { m_timer.start(0); }
    void Stop() { m_timer.stop(); }

    QList<ResultView> views;  // each change, in order
    int windows = 0;          // result windows seen
    bool layoutRight = true;  // caption, size, on top, button

    // Label1's texts in order, each once.
    QStringList Label1Texts() const {
        QStringList texts;
        for (const ResultView& v : views)
            if (!v.label1.isEmpty() && (texts.isEmpty() || texts.last() != v.label1))
                texts << v.label1;
        return texts;
    }

  private:
    void Look() {
        TConfirm1Dlg* w = m_form.findChild<TConfirm1Dlg*>();
        if (!w || !w->isVisible())
            return;
        if (w != m_last) {
            m_last = w;
            ++windows;
            layoutRight = layoutRight && w->windowTitle() == QStringLiteral("マイコンへの書き込み") &&
                          w->size() == QSize(313, 190) && (w->windowFlags() & Qt::WindowStaysOnTopHint) &&
                          w->OKBtn->text() == QStringLiteral("確認") && w->OKBtn->isDefault();
        }
        const ResultView v{w->Label1->text(),
                           w->Label2->text(),
                           w->Label1->font().pointSize(),
                           w->Label1->palette().color(QPalette::WindowText),
                           w->isEnabled(),
                           w->OKBtn->isEnabled(),
                           m_form.isEnabled()};
        if (views.isEmpty() || !(views.last() == v))
            views << v;
    }

    TRXProgAppForm& m_form;
    QTimer m_timer;
    TConfirm1Dlg* m_last = nullptr;
};

const QString kThrown = QStringLiteral("ゲージを表示できません。");

// The main window's face for the controller, except that showing progress throws.
class ThrowingGauge : public ControllerUi {
  public:
    explicit ThrowingGauge(ControllerUi& inner) : m_inner(inner) {}
    void SetStatusText(const QString& text) override { m_inner.SetStatusText(text); }
    void SetGauge(int) override { throw std::runtime_error(kThrown.toStdString()); }
    void SetAddressText(const QString& text) override { m_inner.SetAddressText(text); }
    int CreateWaitWindow() override { return m_inner.CreateWaitWindow(); }
    void ShowWaitWindow(int handle, const QString& caption, const QString& label) override {
        m_inner.ShowWaitWindow(handle, caption, label);
    }
    void DestroyWaitWindow(int handle) override { m_inner.DestroyWaitWindow(handle); }
    bool AskConnection(tagTCPIPPara& para, int& reWriteMode) override {
        return m_inner.AskConnection(para, reWriteMode);
    }
    void ShowErrorBox(const QString& text) override { m_inner.ShowErrorBox(text); }
    void ShowMessageBox(const QString& text) override { m_inner.ShowMessageBox(text); }
    void RequestClose() override { m_inner.RequestClose(); }
    bool AskResume(const ResumeOffer& offer) override { return m_inner.AskResume(offer); }

  private:
    ControllerUi& m_inner;
};

// One program instance against the simulator.
struct Program {
    Program(SimHarness& sim, int reWriteMode) : t(sim.Para(), reWriteMode), watch(t.form) {
        QObject::connect(&sim.Server(), &SimDeviceServer::UnitReset, &t.form,
                         [this](int bitRate) { speedChanges << bitRate; });
    }

    // Runs the update command and returns the lines it logged.
    QStringList Update() {
        const int before = int(t.MemoLines().size());
        speedChanges.clear();
        watch.Start();
        t.form.TB_Write->click();
        watch.Stop();
        return t.LinesFrom(before);
    }

    FormUnderTest t;
    ResultWindowWatch watch;
    QList<int> speedChanges;  // serial speeds the device server was set to during the update
};

// What every finished run leaves: the main window usable again, the result window gone after it
// showed the stages and the end, the title and gauge cleared.
void CheckEnd(Program& p, bool ok) {
    TRXProgAppForm& form = p.t.form;
    QVERIFY(form.isEnabled());
    QVERIFY(!form.findChild<TConfirm1Dlg*>());
    QVERIFY(form.STTitle->text().isEmpty());
    QCOMPARE(form.CGauge1->value(), 0);
    QVERIFY(form.MnProgram->isEnabled());  // the popup's "書込" stays

    const ResultWindowWatch& w = p.watch;
    QCOMPARE(w.windows, 1);
    QVERIFY(w.layoutRight);
    for (const ResultView& v : w.views) {
        if (!kStageTexts.contains(v.label1))
            continue;
        QVERIFY2(!v.windowEnabled && !v.buttonEnabled && !v.mainWindowEnabled, qPrintable(v.label1));
        QCOMPARE(v.pointSize, 18);
        QCOMPARE(v.label2, QStringLiteral("書き込み中は、電源を切らないでください"));
    }
    const ResultView& end = w.views.last();
    QCOMPARE(end.label1, ok ? QStringLiteral("OK") : QStringLiteral("NG"));
    QCOMPARE(end.label2, ok ? QStringLiteral("アップデートが正常に終了しました")
                            : QStringLiteral("アップデートに失敗しました"));
    QCOMPARE(end.pointSize, 72);
    QCOMPARE(end.colour, ok ? QColor(Qt::blue) : QColor(Qt::red));
}

}  // namespace

class TestUpdateGui : public QObject {
    Q_OBJECT
  private slots:
    void init() { QVERIFY(!FlashWrRXCont); }

    // The R/W answers at 19200 bit/s: no speed change before the boot set-up, and 19200 again
    // after the restart.
    void update() {
        SimHarness sim;
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        FillOldFirmware(sim.Flash());
        const QByteArray top = sim.Flash().Data().right(kKeptTop);
        Program p(sim, 0);
        QVERIFY(p.t.Show());
        QVERIFY(FlashWrRXCont->RWCheckOK);
        QCOMPARE(FlashWrRXCont->RWSpeedCode, int(kSpeed19200));

        QCOMPARE(p.Update(), QStringList({QString(), kSettingsOk, kIdOk, kEraseOk, kWriteOk, kVerifyOk,
                                          kNewVersion, kSucceeded, QString()}));
        QCOMPARE(p.speedChanges, QList<int>({115200, 19200}));
        QCOMPARE(p.t.form.ErrStage, 0);
        CheckEnd(p, true);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(p.watch.Label1Texts(), kStageTexts + QStringList{"OK"});
        QVERIFY(p.t.form.TB_Write->isEnabled());  // may run again
        QVERIFY(p.t.form.MnFarm->isEnabled());
        QVERIFY(Updated(sim.Flash().Data()) == Updated(FlashWrRXCont->ImageBuffer));
        QVERIFY(sim.Flash().Data().right(kKeptTop) == top);
        QVERIFY(p.t.boxes.texts.isEmpty());
    }

    // An R/W that was not accepted: the command shows the stored message and nothing else.
    void rwNotAccepted() {
        SimOptions o = TestSimOptions();
        o.app.modelName = "N999X9   ";
        SimHarness sim(o);
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        Program p(sim, 0);
        QVERIFY(p.t.Show());
        QVERIFY(!FlashWrRXCont->RWCheckOK);
        const QString wrongModel =
            QStringLiteral("対応外のR/Wモジュールです。お使いのRW対応のツールをお使いください。");
        QCOMPARE(p.t.boxes.texts, QStringList{wrongModel});  // the start-up check's own box
        const QByteArray flash = sim.Flash().Data();

        QCOMPARE(p.Update(), QStringList());
        QCOMPARE(p.t.boxes.texts, QStringList({wrongModel, wrongModel}));
        QCOMPARE(p.watch.windows, 0);
        QVERIFY(p.speedChanges.isEmpty());
        QVERIFY(p.t.form.isEnabled());
        QVERIFY(p.t.form.TB_Write->isEnabled());
        QVERIFY(p.t.form.MnFarm->isEnabled());
        QVERIFY(sim.Flash().Data() == flash);
    }

    // A failed write as the window shows it: the run ends at its stage with the guidance for it.
    // The guidance is then followed: the program ends, the R/W is power-cycled (its fault gone, its
    // flash as the failure left it) and a new instance updates it in re-write mode. (Every other
    // failure, and its recovery, is a row of the fault matrix.)
    void failedWriteAndReWrite() {
        // The README's pictures of the window after a cut, taken under Xvfb when this names a folder,
        // in the language the locale asks for.
        const QString shots = qEnvironmentVariable("VQ7_SCREENSHOT_DIR");
        const bool japanese = !shots.isEmpty() && InstallProgramTranslation(false);
        SimOptions faulty = SoundDevice();
        faulty.boot.refusePage = 20;
        auto sim = std::make_unique<SimHarness>(faulty);
        QVERIFY2(sim->Start(), qPrintable(sim->ErrorString()));
        FillOldFirmware(sim->Flash());
        {
            Program p(*sim, 0);
            QVERIFY(p.t.Show());
            QVERIFY(FlashWrRXCont->RWCheckOK);
            const QStringList expected =
                QStringList{QString(), kSettingsOk, kIdOk, kEraseOk, kWriteNg, kFailed, QString()} +
                FailureGuidance(3) + QStringList{RunAgainGuidance()};
            QCOMPARE(p.Update(), expected);
            QCOMPARE(p.t.form.ErrStage, 3);
            QVERIFY(!p.t.form.TB_Write->isEnabled());
            QVERIFY(!p.t.form.MnFarm->isEnabled());
            CheckEnd(p, false);
            if (QTest::currentTestFailed())
                return;
            QVERIFY(p.t.boxes.texts.isEmpty());
            if (!shots.isEmpty())
                QVERIFY(p.t.form.grab().save(
                    QStringLiteral("%1/window-after-cut-%2.png").arg(shots, japanese ? "ja" : "en")));
        }

        QVERIFY(!FlashWrRXCont);  // the program has ended
        const QByteArray flash = sim->Flash().Data();
        QVERIFY(!sim->Flash().ProgramComplete());
        sim.reset();
        sim = std::make_unique<SimHarness>(SoundDevice());
        QVERIFY2(sim->Start(), qPrintable(sim->ErrorString()));
        sim->Flash().Data() = flash;
        sim->Flash().SetProgramComplete(false);
        sim->Rw().PowerCycle();
        QCOMPARE(sim->Rw().CurrentMode(), SimRw::Mode::Boot);

        Program again(*sim, 1);
        QVERIFY(again.t.Show());
        QCOMPARE(again.t.connectionQuestions, 1);
        QVERIFY(FlashWrRXCont->RWCheckOK);
        QCOMPARE(again.Update(), QStringList({QString(), kSettingsOk, kIdOk, kEraseOk, kWriteOk, kVerifyOk,
                                              kNewVersion, kSucceeded, QString()}));
        // Re-write mode knows no speed of the R/W: 19200 for the boot program, 9600 after it.
        QCOMPARE(again.speedChanges, QList<int>({19200, 115200, 9600}));
        QCOMPARE(again.t.form.ErrStage, 0);
        QVERIFY(!again.t.form.TB_Write->isEnabled());
        QVERIFY(!again.t.form.MnFarm->isEnabled());
        CheckEnd(again, true);
        QVERIFY(Updated(sim->Flash().Data()) == Updated(FlashWrRXCont->ImageBuffer));
        QVERIFY(sim->Flash().ProgramComplete());
        QCOMPARE(sim->Rw().CurrentMode(), SimRw::Mode::Application);
    }

    // An exception out of a stage: the run ends as a failure of that stage, then its message.
    void exceptionInStage() {
        SimHarness sim;
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        FillOldFirmware(sim.Flash());
        Program p(sim, 0);
        QVERIFY(p.t.Show());
        QVERIFY(FlashWrRXCont->RWCheckOK);
        // The erase is the first stage to move the gauge.
        ThrowingGauge ui(p.t.form);
        FlashWrRXCont->SetUi(&ui);
        const auto restore = qScopeGuard([&p] {
            if (FlashWrRXCont)
                FlashWrRXCont->SetUi(&p.t.form);
        });
        QCOMPARE(p.Update(), QStringList({QString(), kSettingsOk, kIdOk, kFailed, QString()}) +
                                 FailureGuidance(2) + QStringList{RunAgainGuidance()});
        QCOMPARE(p.t.boxes.texts, QStringList{kThrown});
        QCOMPARE(p.t.form.ErrStage, 2);
        QVERIFY(!p.t.form.TB_Write->isEnabled());
        QVERIFY(!p.t.form.MnFarm->isEnabled());
        CheckEnd(p, false);

        // Now the menu's Ctrl+U does nothing, and the popup's F9 still starts the update.
        p.t.form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&p.t.form));
        const int before = int(p.t.MemoLines().size());
        QTest::keyClick(&p.t.form, Qt::Key_U, Qt::ControlModifier);
        QCOMPARE(p.t.LinesFrom(before), QStringList());
        QTest::keyClick(&p.t.form, Qt::Key_F9);
        // The R/W was left in its boot program: this run fails at its set-up.
        QCOMPARE(p.t.LinesFrom(before).mid(0, 2), QStringList({QString(), kSettingsNg}));
    }
};

QTEST_MAIN(TestUpdateGui)
#include "tst_update_gui.moc"
