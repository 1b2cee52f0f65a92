/*
 * Drives a SimRwApplication directly, with no network or device server in between. Rig joins it to
 * a RecordingLine that keeps every transmitted piece, and Ask feeds in a request one byte at a
 * time and returns what came back. The answers test takes each data row and checks the answer's
 * length, that the answer is one whole frame, its accepted flag and its text, and how many times
 * the boot hand-over fired. The other tests change one SimAppOptions field, or call Reset,
 * SetRomVersion or SetBitRate between requests, and check the effect.
 */
#include <QTest>

#include "SimFrames.h"
#include "SimRwApplication.h"
#include "proto/RwFrame.h"

namespace {
// The serial line as the application sees it: every answer is kept.
class RecordingLine : public SimUartOutput {
  public:
    // The second argument is ignored; these tests only look at the bytes.
    void Transmit(const QByteArray& bytes, int) override { sent.append(bytes); }
    // Counts how often the application asks for the connection to be dropped.
    void DropConnection() override { ++drops; }
    QList<QByteArray> sent;
    int drops = 0;
};

// An application on a recording line; counts the hand-overs to the boot program.
struct Rig {
    // The hand-over lambda captures this and bumps bootEntered, so a test can count how often
    // program mode was entered.
    explicit Rig(const SimAppOptions& options = {}) : app(options, &line, [this] { ++bootEntered; }) {}
    // Sends `request` byte by byte and returns what the application answered to it.
    QByteArray Ask(const QByteArray& request) {
        // Cleared first so the result holds only what this request caused, not earlier answers.
        line.sent.clear();
        // One byte per call checks that the application assembles a frame across calls rather than
        // needing it whole.
        for (char c : request) app.OnByte(quint8(c));
        // An answer may arrive in several Transmit calls; join puts the pieces back together in
        // order.
        return line.sent.join();
    }
    // Declared before app on purpose: members are built in declaration order, and app's
    // constructor gets &line and a lambda that uses bootEntered.
    RecordingLine line;
    int bootEntered = 0;
    SimRwApplication app;
};

const QByteArray kModeSet = QByteArray::fromHex(
    "02004E07000000080100000363"
    "0D");
const QByteArray kRomVersion = QByteArray::fromHex("02004F02900003E60D");
const QByteArray kModelName = QByteArray::fromHex("02004F019303E80D");
const QByteArray kProgMode = QByteArray::fromHex("02004E0A9B33303531383239343603CE0D");
}  // namespace

class TestRwApplication : public QObject {
    Q_OBJECT
  private slots:
    void answers_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("answerLen");  // 0: no answer
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("bootEntered");
        // A mode set gets a 7-byte answer that carries no text.
        QTest::newRow("mode set") << kModeSet << 7 << true << QByteArray() << 0;
        QTest::newRow("mode set with flag")
            << RwFrame::DousaModeSet(true, 1, 2, 3, 4) << 7 << true << QByteArray() << 0;
        QTest::newRow("ROM version") << kRomVersion << 17 << true << QByteArray("1.00.0000") << 0;
        QTest::newRow("model name") << kModelName << 17 << true << QByteArray("N417W4   ") << 0;
        // Bytes before the request are skipped; only the frame that ends the input is answered.
        QTest::newRow("noise, then model name")
            << QByteArray::fromHex("00FF0280") + kModelName << 17 << true << QByteArray("N417W4   ") << 0;
        // Only this number enters program mode: one digit changed or one missing is still
        // answered, but refused, and the hand-over is not called.
        QTest::newRow("program mode 305182946") << kProgMode << 7 << true << QByteArray() << 1;
        QTest::newRow("program mode 305182947")
            << RwFrame::SetProgMode("305182947") << 7 << false << QByteArray() << 0;
        QTest::newRow("program mode 30518294")
            << RwFrame::SetProgMode("30518294") << 7 << false << QByteArray() << 0;
        QTest::newRow("unknown command 4F 55")
            << RwFrame::Build(0x4F, QByteArray(1, 0x55)) << 7 << false << QByteArray() << 0;
        // Differs from kModelName in one byte, and gets no answer at all.
        QTest::newRow("model name, sum E9")
            << QByteArray::fromHex("02004F019303E90D") << 0 << false << QByteArray() << 0;
    }
    void answers() {
        QFETCH(QByteArray, request);
        QFETCH(int, answerLen);
        QFETCH(bool, accepted);
        QFETCH(QByteArray, text);
        QFETCH(int, bootEntered);
        Rig rig;
        const QByteArray answer = rig.Ask(request);
        QCOMPARE(answer.size(), answerLen);
        if (answerLen) {
            // Position 0 means the whole answer is one frame with nothing before it.
            QCOMPARE(SimFrames::FindRwFrameAtEnd(answer), 0);
            QCOMPARE(RwFrame::Accepted(answer), accepted);
            QCOMPARE(RwFrame::Text(answer), text);
        }
        QCOMPARE(rig.bootEntered, bootEntered);
    }

    void textsAreConfigurable() {
        SimAppOptions options;
        // The length argument keeps the leading NUL, where the plain C-string constructor would
        // stop at it; the name comes back byte for byte.
        options.modelName = QByteArray("\0N417W4  ", 9);
        options.romVersion = "2.5";
        Rig rig(options);
        QCOMPARE(RwFrame::Text(rig.Ask(kModelName)), QByteArray("\0N417W4  ", 9));
        // A shorter version comes back padded with spaces to nine bytes: "2.5" plus six spaces.
        QCOMPARE(RwFrame::Text(rig.Ask(kRomVersion)), QByteArray("2.5      "));
        // The new version holds for the next request and for RomVersion alike.
        rig.app.SetRomVersion("1.01.0000");
        QCOMPARE(RwFrame::Text(rig.Ask(kRomVersion)), QByteArray("1.01.0000"));
        QCOMPARE(rig.app.RomVersion(), QByteArray("1.01.0000"));
    }

    void bitRate() {
        SimAppOptions options;
        options.bitRate = 115200;
        Rig rig(options);
        QCOMPARE(rig.app.UartBitRate(), 115200);
        rig.app.SetBitRate(9600);
        QCOMPARE(rig.app.UartBitRate(), 9600);
    }

    void ignoresFirstModeSetAfterEachPowerOn() {
        SimAppOptions options;
        options.ignoreFirstModeSet = true;
        Rig rig(options);
        // Construction counts as a power-on: the first mode set is dropped and the second
        // answered.
        QVERIFY(rig.Ask(kModeSet).isEmpty());
        QCOMPARE(rig.Ask(kModeSet).size(), 7);
        // Reset re-arms the drop, so the same pattern repeats.
        rig.app.Reset();
        QVERIFY(rig.Ask(kModeSet).isEmpty());
        QCOMPARE(rig.Ask(kModeSet).size(), 7);
    }

    // Each answer one byte short of what the tool waits for; program mode is still entered.
    void shortAnswers() {
        SimAppOptions options;
        options.shortAnswers = true;
        Rig rig(options);
        QCOMPARE(rig.Ask(kModeSet).size(), RwFrame::kModeSetAnswerLen - 1);
        QCOMPARE(rig.Ask(kRomVersion).size(), RwFrame::kTextAnswerLen - 1);
        QCOMPARE(rig.Ask(kModelName).size(), RwFrame::kTextAnswerLen - 1);
        QCOMPARE(rig.Ask(kProgMode).size(), RwFrame::kProgModeAnswerLen - 1);
        QCOMPARE(rig.bootEntered, 1);
    }

    void silentAnswersNothing() {
        SimAppOptions options;
        options.silent = true;
        Rig rig(options);
        for (const QByteArray& request : {kModeSet, kRomVersion, kModelName, kProgMode})
            QVERIFY(rig.Ask(request).isEmpty());
        // Silence also stops the hand-over, so program mode is not entered.
        QCOMPARE(rig.bootEntered, 0);
    }

    void noModelNameLeavesOtherAnswers() {
        SimAppOptions options;
        options.noModelName = true;
        Rig rig(options);
        QVERIFY(rig.Ask(kModelName).isEmpty());
        // Only the model-name query goes unanswered.
        QCOMPARE(rig.Ask(kRomVersion).size(), 17);
    }

    // A request cut short by a reset is forgotten, not completed by the next bytes.
    void resetForgetsPartialRequest() {
        Rig rig;
        // Only the first four bytes, which leaves a half request pending.
        rig.Ask(kModelName.left(4));
        rig.app.Reset();
        // After Reset, the rest of the frame alone is not a request, so nothing is answered.
        QVERIFY(rig.Ask(kModelName.mid(4)).isEmpty());
        QCOMPARE(rig.Ask(kModelName).size(), 17);
    }
};

// Builds a main around a QCoreApplication; the .moc include is needed because the Q_OBJECT class
// lives in this .cpp.
QTEST_GUILESS_MAIN(TestRwApplication)
#include "tst_rwapplication.moc"
