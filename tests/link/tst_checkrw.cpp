// The start-up check against the whole in-process simulator: the connection question, the search
// over the device server's serial speeds (changed over UDP) and the model check.

#include <QTest>

#include <memory>

#include "SimHarness.h"
#include "TestController.h"

Q_DECLARE_METATYPE(SimAppOptions)

namespace {
const QString kNotFound = QStringLiteral("R/Wモジュールが見つかりませんでした。");
const QString kCheckConnection = QStringLiteral("R/Wの接続を確認してください。");
const QString kWrongModel =
    QStringLiteral("対応外のR/Wモジュールです。お使いのRW対応のツールをお使いください。");
const QString kCaption = QStringLiteral("しばらくお待ちください");
const QString kCheckLine = QStringLiteral("------- Check VQ7 R/W ----------");

SimAppOptions App(int bitRate) {
    SimAppOptions app;
    app.bitRate = bitRate;
    return app;
}

// A controller with debug display off, so the log holds the forced lines only, and a simulated
// R/W behind a device server that starts at 19,200 bit/s.
struct Rig {
    explicit Rig(const SimAppOptions& app = {}) : sim(Options(app)) {
        t.cont.DispDebugInfo = 0;
        t.cont.DispTxInfo = 0;
        t.cont.DispRecInfo = 0;
    }
    static SimOptions Options(const SimAppOptions& app) {
        SimOptions o = TestSimOptions();
        o.app = app;
        return o;
    }
    // The serial speeds the device server ran at while the tool talked to the R/W, in order.
    QList<int> ProbedBitRates() {
        QList<int> rates;
        for (const SimTranscript::Entry& e : sim.Transcript().Entries())
            if (e.kind == SimTranscript::Kind::ToDevice && (rates.isEmpty() || rates.last() != e.lineBitRate))
                rates.append(e.lineBitRate);
        return rates;
    }

    SimHarness sim;
    TestController t;
};
}  // namespace

class TestCheckRW : public QObject {
    Q_OBJECT
  private slots:
    // First and last of the four tries: 19,200 and then 38,400, 9,600, 115,200 bit/s.
    void findsTheRW_data() {
        QTest::addColumn<int>("bitRate");
        QTest::addColumn<QList<int>>("probed");
        QTest::addColumn<int>("speedCode");
        QTest::newRow("19200") << 19200 << QList<int>{19200} << 1;
        QTest::newRow("115200") << 115200 << QList<int>{19200, 38400, 9600, 115200} << 4;
    }
    void findsTheRW() {
        SKIP_WHERE_UDP_PORT_IS_EXCLUSIVE();
        QFETCH(int, bitRate);
        QFETCH(QList<int>, probed);
        QFETCH(int, speedCode);
        Rig rig(App(bitRate));
        QVERIFY2(rig.sim.Start(), qPrintable(rig.sim.ErrorString()));
        rig.t.ui.AnswerConnection(rig.sim.Para());

        QCOMPARE(rig.t.cont.CheckRW(), 1);
        QCOMPARE(rig.t.cont.RWCheckOK, 1);
        QCOMPARE(rig.t.cont.RWSpeedCode, speedCode);
        QCOMPARE(rig.t.cont.TCPIPPara.CPortNum, int(rig.sim.Port()));
        QCOMPARE(rig.ProbedBitRates(), probed);
        QCOMPARE(rig.t.memo.Lines(),
                 (QStringList{"ROM Version : 1.00.0000", "Find VQ7 R/W ", "Module : N417W4   ", QString()}));
        QVERIFY(rig.t.ui.errorBoxes.isEmpty());
        // The check's own window and the search's, both shown with the same texts and both gone.
        QCOMPARE(rig.t.ui.waitWindows.size(), 2);
        for (const TestUi::WaitWindow& w : rig.t.ui.waitWindows) {
            QCOMPARE(w.caption, kCaption);
            QCOMPARE(w.label, kCheckLine);
            QCOMPARE(w.shows, 1);
        }
        QCOMPARE(rig.t.ui.OpenWaitWindows(), 0);
        QCOMPARE(rig.t.ui.statusTexts.first(), kCheckLine);
        QCOMPARE(rig.t.ui.statusTexts.last(), QString());
        // The link stays open for the update command.
        QVERIFY(rig.t.cont.IsLinkOpen());
    }

    void findsAnRWThatIgnoresTheFirstProbe() {
        SimAppOptions app;
        app.ignoreFirstModeSet = true;
        Rig rig(app);
        rig.t.cont.DispDebugInfo = 1;
        QVERIFY2(rig.sim.Start(), qPrintable(rig.sim.ErrorString()));
        rig.t.ui.AnswerConnection(rig.sim.Para());
        QCOMPARE(rig.t.cont.CheckRW(), 1);
        QCOMPARE(rig.t.cont.RWCheckOK, 1);
        QVERIFY(rig.t.memo.Lines().contains(QStringLiteral("Speed  : 19200")));
    }

    void silentRWIsNotFound() {
        SKIP_WHERE_UDP_PORT_IS_EXCLUSIVE();
        SimAppOptions app;
        app.silent = true;
        Rig rig(app);
        QVERIFY2(rig.sim.Start(), qPrintable(rig.sim.ErrorString()));
        rig.t.ui.AnswerConnection(rig.sim.Para());
        QCOMPARE(rig.t.cont.CheckRW(), 0);
        QCOMPARE(rig.t.cont.RWCheckOK, 0);
        QCOMPARE(rig.t.cont.RWSpeedCode, 0);
        QCOMPARE(rig.t.memo.Lines(), (QStringList{kNotFound, kCheckConnection, QString()}));
        QCOMPARE(rig.t.ui.errorBoxes, QStringList{kNotFound});
        QCOMPARE(rig.t.ui.OpenWaitWindows(), 0);
        // The device server is left at the last speed tried.
        QCOMPARE(rig.sim.Server().SerialBitRate(), 115200);
    }

    void reWriteModeSkipsTheSearch() {
        Rig rig;
        QVERIFY2(rig.sim.Start(), qPrintable(rig.sim.ErrorString()));
        rig.t.ui.AnswerConnection(rig.sim.Para(), 1);
        QCOMPARE(rig.t.cont.CheckRW(), 1);
        QCOMPARE(rig.t.cont.ReWriteMode, 1);
        QCOMPARE(rig.t.cont.RWCheckOK, 1);
        QCOMPARE(rig.t.cont.RWSpeedCode, 0);
        QVERIFY(rig.t.cont.ErrorMessage.isEmpty());
        QCOMPARE(rig.sim.Server().AcceptedCount(), 0);
        QCOMPARE(rig.t.memo.Lines(),
                 (QStringList{"再書き込みモードで、ファームのアップデートを実行します。", QString()}));
        QVERIFY(rig.t.ui.errorBoxes.isEmpty());
    }

    // The front end closes only once the check has returned; the controller must not be released
    // while it still runs. The close here is deferred the same way.
    void cancelEndsAfterTheCheckReturns() {
        class ClosingUi : public TestUi {
          public:
            std::function<void()> onClose;
            void RequestClose() override {
                TestUi::RequestClose();
                QMetaObject::invokeMethod(QCoreApplication::instance(), onClose, Qt::QueuedConnection);
            }
        };
        SimHarness sim;
        QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
        StringListMemo memo;
        ClosingUi ui;
        ui.CancelConnection();
        auto cont = std::make_unique<TFlashWrRXCont>(nullptr, &memo, tagMCUPara{}, &ui);
        ui.onClose = [&] { cont.reset(); };

        QCOMPARE(cont->CheckRW(), 0);
        QVERIFY(cont);
        QCOMPARE(ui.closeRequests, 1);
        QCOMPARE(ui.errorBoxes, QStringList{kNotFound});
        QCOMPARE(memo.Lines(), (QStringList{kNotFound, kCheckConnection, QString()}));
        QCOMPARE(ui.OpenWaitWindows(), 0);
        QCOMPARE(sim.Server().AcceptedCount(), 0);
        QTRY_VERIFY(!cont);
    }

    // The checks after a successful search, on an open link.
    void checkRWModule_data() {
        QTest::addColumn<SimAppOptions>("app");
        QTest::addColumn<int>("accepted");
        QTest::addColumn<QString>("errorBox");
        QTest::addColumn<QStringList>("lines");
        const QByteArray model = "N417W4   ";
        SimAppOptions app;
        QTest::newRow("N417W4   ") << app << 1 << QString() << QStringList{"Module : N417W4   "};
        for (int i = 0; i < model.size(); ++i) {
            app.modelName = model;
            app.modelName[i] = model.at(i) == 'X' ? 'Y' : 'X';
            QTest::addRow("%s", app.modelName.constData())
                << app << 0 << kWrongModel << QStringList{"Module : " + QString::fromLatin1(app.modelName)};
        }
        // Compared only as far as the name goes.
        app.modelName = QByteArray("\0XXXXXXXX", 9);
        QTest::newRow("00 XXXXXXXX") << app << 1 << QString() << QStringList{"Module : "};
        app = {};
        app.noModelName = true;
        QTest::newRow("no model-name answer") << app << 0 << kWrongModel << QStringList{};
        app = {};
        app.silent = true;
        QTest::newRow("no ROM version answer")
            << app << 0 << QString() << QStringList{kNotFound, kCheckConnection};
    }
    void checkRWModule() {
        QFETCH(SimAppOptions, app);
        QFETCH(int, accepted);
        QFETCH(QString, errorBox);
        QFETCH(QStringList, lines);
        Rig rig(app);
        QVERIFY2(rig.sim.Start(), qPrintable(rig.sim.ErrorString()));
        rig.t.cont.TCPIPPara = rig.sim.Para();
        QVERIFY(rig.t.cont.OpenLink());

        rig.t.cont.CheckRWModule();
        QCOMPARE(rig.t.cont.RWCheckOK, accepted);
        QCOMPARE(rig.t.ui.errorBoxes, errorBox.isEmpty() ? QStringList{} : QStringList{errorBox});
        QCOMPARE(rig.t.memo.Lines(), lines);
        if (!accepted)
            QCOMPARE(rig.t.cont.ErrorMessage, errorBox.isEmpty() ? kNotFound : errorBox);
    }
};

QTEST_GUILESS_MAIN(TestCheckRW)
#include "tst_checkrw.moc"
