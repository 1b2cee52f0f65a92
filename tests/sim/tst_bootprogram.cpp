/*
 * Tests a simulated serial boot program by feeding it requests one byte at a time and checking its
 * answers, its status report and the contents of its simulated flash. Rig owns the flash, a
 * recording output line and the boot program. It walks the boot program through bit-rate matching,
 * the device, clock and bit-rate set-up, and entry to the program/erase wait, so each test can
 * start from a chosen stage. Data-driven slots build one row per case. Each row runs on a fresh
 * Rig, so no state carries between rows.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "SimBootProgram.h"
#include "proto/BootFrame.h"
#include "proto/Crc16.h"

namespace {
using namespace BootFrame;

// QByteArray::fromHex skips characters that are not hex digits, so Hex("0055") gives the two bytes
// 0x00 0x55.
QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(hex);
}
// The pointer is valid only while `b` lives; a temporary such as Pattern(1) lasts until the end of
// the full expression that passes it on.
const quint8* U8(const QByteArray& b) {
    return reinterpret_cast<const quint8*>(b.constData());
}

// The serial line as the boot program sees it: answers, their delays and link drops are kept.
class RecordingLine : public SimUartOutput {
  public:
    // Appends on every call, so `delays` gets one entry per Transmit call, not per byte. `sent`
    // keeps growing until Rig::Ask clears it.
    void Transmit(const QByteArray& bytes, int delayMs) override {
        sent += bytes;
        delays.append(delayMs);
    }
    // The faults test expects exactly one drop for the link-drop and power-cut rows, and none
    // otherwise.
    void DropConnection() override { ++drops; }
    QByteArray sent;
    QList<int> delays;
    int drops = 0;
};

// How far the boot program is walked before a test's own requests.
enum Stage { kFresh, kMatched, kSetUp, kProgErase };

// Type 6 and type 7 have their own codes; every other type, including 5, gets "8a02".
const char* DeviceCodeOf(int cpuType) {
    return cpuType == 6 ? "7505" : cpuType == 7 ? "7n05" : "8a02";
}

struct Rig {
    // `boot` is declared last, so it is built after `options`, `line` and `flash`, which it is
    // handed. The lambda counts each restart the boot program asks for. Reset starts it waiting
    // for bit-rate matching.
    explicit Rig(const SimBootOptions& o = {}) : options(o), boot(o, flash, &line, [this] { ++restarts; }) {
        boot.Reset();
    }
    // Feeds `bytes` at `rate` (default: the boot program's own speed) and returns the answer.
    QByteArray Ask(const QByteArray& bytes, int rate = 0) {
        // Clearing first makes the result hold only the answer to these bytes.
        line.sent.clear();
        // A rate of 0 means "whatever the boot program uses now". A test can pass another rate to
        // play a host at the wrong speed; for example, after switching to 57600, bytes fed at
        // 115200 get no answer.
        for (char c : bytes) boot.OnByte(quint8(c), rate ? rate : boot.UartBitRate());
        return line.sent;
    }
    // Frames one 256-byte page for `address` and returns the boot program's answer to it.
    QByteArray Page(quint32 address, const QByteArray& data) { return Ask(Program256(address, U8(data))); }
    // Status and error of the 0x4F answer.
    QPair<int, int> Status() {
        const QByteArray a = Ask(Single(kInqBootStatus));
        // Bytes 2 and 3 of the five-byte answer are the status and the error. No answer, or any
        // other length (as while still matching), gives (-1, -1).
        return a.size() == 5 ? qMakePair(int(quint8(a[2])), int(quint8(a[3]))) : qMakePair(-1, -1);
    }
    // Walks on from the stage reached so far.
    void Walk(Stage stage) {
        // Each stage is done at most once: `reached` skips stages already walked, so Walk(kSetUp)
        // after Walk(kMatched) only does the set-up.
        if (reached < kMatched && stage >= kMatched)
            QCOMPARE(Ask(Hex("0055"), 19200), Hex("00E6"));
        if (reached < kSetUp && stage >= kSetUp) {
            // The answer is left unchecked because it differs per type (0x46 for type 5, 0x06 for
            // others). Because it is unchecked, a repeated selection, as in inquiries where the
            // device is already chosen, can be refused without stopping the walk.
            Ask(SelectDevice(DeviceCodeOf(options.cpuType)));
            // Type 5 has no clock mode step; after its device selection the state is already the
            // bit-rate wait.
            if (options.cpuType != 5)
                QCOMPARE(Ask(SelectClockMode(0)), Hex("06"));
            // The parameters differ between type 5 and the other types. The following
            // acknowledgement is fed at the boot program's new rate, since Ask defaults to
            // UartBitRate().
            QCOMPARE(Ask(SelectBitRate(1152, options.cpuType == 5 ? 0 : 1356, options.cpuType == 5 ? 2 : 4,
                                       options.cpuType == 5 ? 1 : 2)),
                     Hex("06"));
            QCOMPARE(Ask(Single(kAck)), Hex("06"));
        }
        if (reached < kProgErase && stage >= kProgErase) {
            // An answer of 0x16 means the flash wants its ID code. Other answers (0x06, 0x26) lead
            // straight to the program/erase wait.
            const QByteArray a = Ask(Single(kEnterProgErase));
            if (a == Hex("16"))
                Ask(CheckIDCode(U8(options.idCode)));
        }
        // qMax keeps a walk to an earlier stage from lowering `reached`; this relies on the enum
        // order kFresh < kMatched < kSetUp < kProgErase.
        reached = qMax(reached, stage);
    }
    // Forgetting the stages makes the next Walk redo matching, as a freshly entered boot program
    // needs.
    void PowerCycle() {
        boot.Reset();
        reached = kFresh;
    }
    // Copied before `boot` is built; Walk reads the CPU type and ID code from here.
    SimBootOptions options;
    Stage reached = kFresh;
    RecordingLine line;
    SimFlash flash;
    int restarts = 0;
    SimBootProgram boot;
};

// All other options keep their defaults.
SimBootOptions Cpu(int type) {
    SimBootOptions o;
    o.cpuType = type;
    return o;
}

// Byte i is seed + 7*i, kept to 8 bits, so seed 1 gives 01 08 0F ... Pages of neighbouring seeds
// differ at every byte.
QByteArray Pattern(int seed) {
    QByteArray page(kPageSize, 0);
    for (int i = 0; i < page.size(); ++i) page[i] = char(seed + i * 7);
    return page;
}

// Each state the status inquiry reports, reached as an update reaches it, with the commands its
// sequence takes there; every other command is refused as a command error.
struct StateCase {
    const char* name;
    // CPU type passed to Cpu().
    int cpu;
    bool idCode;        // the flash is protected by an ID code
    Stage walk;         // walked this far ...
    QByteArray before;  // ... then sent this
    // The state the status inquiry must report after `walk` and `before`, with error 0.
    int status;
    // Codes accepted in that state; every other code of kAllCommands must get the command error.
    QList<quint8> takes;
};

const QByteArray kIdCode = "0123456789ABCDEF";
// Each code here is tried in each state case: 35 codes times 11 cases gives 385 rows in
// stateTable.
const QList<quint8> kAllCommands = {0x06, 0x10, 0x11, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x27, 0x2A, 0x2B,
                                    0x3F, 0x40, 0x42, 0x43, 0x48, 0x4A, 0x4B, 0x4C, 0x4D, 0x4F, 0x50, 0x52,
                                    0x58, 0x59, 0x60, 0x61, 0x71, 0x75, 0x77, 0x7A, 0x9D, 0x9F, 0xFF};
// The nine inquiry codes accepted in the set-up states.
const QList<quint8> kInquiries = {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x27, 0x2A, 0x2B};
// Codes accepted in the program/erase command wait (status 0x3F).
const QList<quint8> kProgEraseCommands = {0x42, 0x43, 0x48, 0x4A, 0x4B, 0x4C, 0x4D, 0x52,
                                          0xFF, 0x61, 0x71, 0x75, 0x77, 0x7A, 0x9D, 0x9F};

QList<StateCase> StateCases() {
    // The type 5 bit-rate selection, the same as Walk sends for that type.
    const QByteArray bitRate = SelectBitRate(1152, 0, 2, 1);
    return {
        {"11 device selection wait", 5, false, kMatched, {}, 0x11, {0x4F, 0x10, 0x20}},
        {"12 clock mode selection wait", 6, false, kMatched, SelectDevice("7505"), 0x12,
         QList<quint8>{0x4F, 0x11} + kInquiries},
        {"13 bit rate selection wait", 5, false, kMatched, SelectDevice("8a02"), 0x13,
         QList<quint8>{0x4F, 0x3F} + kInquiries},
        {"1F before the confirmation",
         5,
         false,
         kMatched,
         SelectDevice("8a02") + bitRate,
         0x1F,
         {0x4F, 0x06}},
        {"1F", 5, false, kSetUp, {}, 0x1F, QList<quint8>{0x4F, 0x40} + kInquiries},
        {"1F ID code asked", 5, true, kSetUp, Single(kEnterProgErase), 0x1F, {0x4F, 0x40, 0x60}},
        {"3F program/erase command wait",
         5,
         false,
         kProgErase,
         {},
         0x3F,
         QList<quint8>{0x4F} + kProgEraseCommands},
        {"3F after the ID code", 5, true, kProgErase, {}, 0x3F, QList<quint8>{0x4F} + kProgEraseCommands},
        {"4F programming data wait", 5, false, kProgErase, Single(kSelUserProg), 0x4F, {0x4F, 0x50}},
        {"5F erase block wait", 5, false, kProgErase, Single(kSelErase), 0x5F, {0x4F, 0x58, 0x59}},
        {"5F erase block wait (RX630)", 6, false, kProgErase, Single(kSelErase), 0x5F, {0x4F, 0x58, 0x59}},
    };
}

// A request that state `status` takes and that changes nothing there.
QByteArray TakenIn(int status) {
    // In 0x3F and the set-up states, the request leaves the state as it is. In 0x4F and 0x5F, the
    // end-address page and the end-block erase are accepted but lead back to 0x3F, as setUpPerType
    // shows. The refusals test needs only that the request is accepted, so the error is cleared.
    switch (status) {
        case 0x3F:
            return Single(kFlashCrc);
        case 0x4F:
            return Program256(kEndAddress, nullptr);
        case 0x5F:
            return EraseBlock(kEraseEndBlock);
        default:
            return Single(kInqSupportDevice);
    }
}

// A well-formed request for `code`, as the host sends it.
QByteArray RequestFor(quint8 code, const char* deviceCode) {
    // Frames are well formed, so any refusal in stateTable comes from the state and not from a bad
    // frame. Codes without their own case go out as single-byte commands.
    switch (code) {
        case kSelectDevice:
            return SelectDevice(deviceCode);
        case kSelectClockMode:
            return SelectClockMode(0);
        case kSelectBitRate:
            return SelectBitRate(1152, 1356, 4, 2);
        case kCheckIDCode:
            return CheckIDCode(U8(kIdCode));
        case kProgram:
            return Program256(0xFFFC0000, U8(Pattern(1)));
        case kReadMemory:
        case kReadMemoryAlt:
            // Both read codes share one frame builder; the last argument picks the second code.
            return ReadMemory(kUserArea, 0xFFFC0000, 256, code == kReadMemoryAlt);
        case kEraseBlock:
            return EraseBlock(kEraseEndBlock);
        case kEraseBlockAt:
            return EraseBlockAt(kEndAddress);
        case kReadLockBit:
            return ReadLockBit(0xFFFEFFFF);
        case kProgLockBit:
            return ProgLockBit(0xFFFEFFFF);
        default:
            return Single(code);
    }
}
}  // namespace

// Needed so Stage can be a column type in refusals_data and be read back with QFETCH.
Q_DECLARE_METATYPE(Stage)

class TestBootProgram : public QObject {
    Q_OBJECT
  private slots:
    // Only 19200 with 0x00 bytes followed by 0x55 completes matching: each 0x00 is answered 0x00
    // and the 0x55 with 0xE6. Other rates get no answer. A 0x55 first, or a 0xAA, is not accepted,
    // and status stays unanswered.
    void matching_data() {
        QTest::addColumn<int>("rate");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");  // -1: no status answer (still matching)
        QTest::newRow("19200: 00 00 55") << 19200 << Hex("000055") << Hex("0000E6") << 0x11;
        QTest::newRow("115200: 00 55") << 115200 << Hex("0055") << QByteArray() << -1;
        QTest::newRow("9600: 00 55") << 9600 << Hex("0055") << QByteArray() << -1;
        QTest::newRow("19200: 55 first") << 19200 << Hex("55") << QByteArray() << -1;
        QTest::newRow("19200: 00 AA") << 19200 << Hex("00AA") << Hex("00FF") << -1;
    }
    // Status is asked at the boot program's current rate, which stays unanswered while matching is
    // unfinished.
    void matching() {
        QFETCH(int, rate);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        Rig rig;
        QCOMPARE(rig.Ask(bytes, rate), answer);
        QCOMPARE(rig.Status().first, status);
    }

    // The walk to the program/erase wait, with the answer and status after every step.
    void setUpPerType_data() {
        // The answer to the device selection, the status after it, and the answer to entering
        // program/erase.
        QTest::addColumn<int>("cpu");
        QTest::addColumn<QByteArray>("deviceAck");
        QTest::addColumn<int>("afterDevice");
        QTest::addColumn<QByteArray>("readyAck");
        QTest::newRow("RX231") << 5 << Hex("46") << 0x13 << Hex("06");
        QTest::newRow("RX630") << 6 << Hex("06") << 0x12 << Hex("26");
        QTest::newRow("RX63T") << 7 << Hex("06") << 0x12 << Hex("26");
    }
    void setUpPerType() {
        QFETCH(int, cpu);
        QFETCH(QByteArray, deviceAck);
        QFETCH(int, afterDevice);
        QFETCH(QByteArray, readyAck);
        Rig rig(Cpu(cpu));
        rig.Walk(kMatched);
        QCOMPARE(rig.Ask(SelectDevice(DeviceCodeOf(cpu))), deviceAck);
        QCOMPARE(rig.Status(), qMakePair(afterDevice, 0));
        if (cpu != 5)
            QCOMPARE(rig.Ask(SelectClockMode(0)), Hex("06"));
        QCOMPARE(rig.Status().first, 0x13);
        // 576 gives a UART rate of 57600, checked next.
        QCOMPARE(rig.Ask(SelectBitRate(576, 1356, 4, 2)), Hex("06"));
        QCOMPARE(rig.boot.UartBitRate(), 57600);
        // The old speed no longer gets through; the confirmation comes at the new one.
        QCOMPARE(rig.Ask(Single(kAck), 115200), QByteArray());
        QCOMPARE(rig.Ask(Single(kAck)), Hex("06"));
        QCOMPARE(rig.Status(), qMakePair(0x1F, 0));
        QCOMPARE(rig.Ask(Single(kEnterProgErase)), readyAck);
        QCOMPARE(rig.Status(), qMakePair(0x3F, 0));
        QCOMPARE(rig.Ask(Single(kSelUserProg)), Hex("06"));
        QCOMPARE(rig.Status().first, 0x4F);
        // The page at the end address closes programming and returns to 0x3F, which is why the
        // erase selection is accepted next.
        QCOMPARE(rig.Ask(Program256(kEndAddress, nullptr)), Hex("06"));
        QCOMPARE(rig.Ask(Single(kSelErase)), Hex("06"));
        QCOMPARE(rig.Status().first, 0x5F);
        // The end-block erase closes erasing and returns to 0x3F.
        QCOMPARE(rig.Ask(EraseBlock(kEraseEndBlock)), Hex("06"));
        QCOMPARE(rig.Status().first, 0x3F);
    }

    // Every (state, command) pair: taken where the sequence puts the command, else refused with the
    // command error, the state unchanged.
    void stateTable_data() {
        // Each row stores an index into StateCases() rather than the case itself.
        QTest::addColumn<int>("stateCase");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("taken");
        const QList<StateCase> cases = StateCases();
        for (int i = 0; i < cases.size(); ++i)
            for (const quint8 code : kAllCommands)
                QTest::addRow("%s: %02X", cases[i].name, code)
                    << i << int(code) << cases[i].takes.contains(code);
    }
    void stateTable() {
        QFETCH(int, stateCase);
        QFETCH(int, code);
        QFETCH(bool, taken);
        // StateCases() is rebuilt per row; only the indexed case is used.
        const StateCase c = StateCases().at(stateCase);
        SimBootOptions o = Cpu(c.cpu);
        if (c.idCode)
            o.idCode = kIdCode;
        Rig rig(o);
        rig.Walk(c.walk);
        rig.Ask(c.before);
        // Confirms the walk reached the intended state before the command under test is sent.
        QCOMPARE(rig.Status(), qMakePair(c.status, 0));
        const QByteArray answer = rig.Ask(RequestFor(quint8(code), DeviceCodeOf(c.cpu)));
        // The refusal frame: the code with its top bit set, followed by the command error.
        const QByteArray wrongState = QByteArray(1, char(ErrorResponse(quint8(code)))) + char(kErrCommand);
        if (taken) {
            // "Taken" only means an answer other than the command error, so a refusal for another
            // reason still passes.
            QVERIFY2(!answer.isEmpty() && answer != wrongState, answer.toHex(' ').constData());
            return;
        }
        QCOMPARE(answer.toHex(' '), wrongState.toHex(' '));
        // A refused command must leave the state as it was and record the command error.
        QCOMPARE(rig.Status(), qMakePair(c.status, int(kErrCommand)));
    }

    void inquiries_data() {
        QTest::addColumn<int>("cpu");
        QTest::addColumn<int>("code");
        // The payload expected inside the inquiry frame, whose response code comes from
        // ResponseCode(code).
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("RX231 20") << 5 << 0x20
                                  << QByteArray(
                                         "\x01\x09"
                                         "8a02RX231",
                                         11);
        QTest::newRow("RX630 20") << 6 << 0x20
                                  << QByteArray(
                                         "\x01\x09"
                                         "7505RX630",
                                         11);
        QTest::newRow("RX630 21") << 6 << 0x21 << Hex("00");
        QTest::newRow("RX630 22") << 6 << 0x22 << Hex("0204010204080401020408");
        QTest::newRow("RX630 23") << 6 << 0x23
                                  << Hex("02032027100320"
                                         "1388");
        QTest::newRow("RX630 24") << 6 << 0x24 << Hex("01FF7FC000FF7FFFFF");
        QTest::newRow("RX231 24") << 5 << 0x24 << Hex("00");
        QTest::newRow("RX231 25") << 5 << 0x25 << Hex("01FFFC0000FFFFFFFF");
        QTest::newRow("RX231 27") << 5 << 0x27 << Hex("0100");
        QTest::newRow("RX231 2A") << 5 << 0x2A << Hex("21");
        QTest::newRow("RX231 2B") << 5 << 0x2B
                                  << Hex("0100100000"
                                         "00101FFF");
    }
    void inquiries() {
        QFETCH(int, cpu);
        QFETCH(int, code);
        QFETCH(QByteArray, data);
        Rig rig(Cpu(cpu));
        rig.Walk(kMatched);
        // The support device inquiry comes before the selection; the others describe the device chosen.
        if (code != kInqSupportDevice)
            rig.Ask(SelectDevice(DeviceCodeOf(cpu)));
        // The payload is wrapped with Inquiry so the comparison covers the whole frame, including
        // its framing bytes.
        QCOMPARE(rig.Ask(Single(quint8(code))).toHex(' '),
                 Inquiry(ResponseCode(quint8(code)), data).toHex(' '));
        // Inquiries belong to the set-up; in the program/erase wait they are refused.
        rig.Walk(kSetUp);
        // Walk(kSetUp) reselects the device. That answer is not checked, so a refused repeat does
        // not matter.
        rig.Walk(kProgErase);
        QCOMPARE(rig.Ask(Single(quint8(code))),
                 QByteArray(1, char(ErrorResponse(quint8(code)))) + char(0x80));
    }

    // Refused requests: the answer is the code with its top bit and an error code, which the status
    // inquiry then reports.
    void refusals_data() {
        QTest::addColumn<int>("cpu");
        QTest::addColumn<Stage>("stage");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("RX231 device 7505")
            << 5 << kMatched << QByteArray() << SelectDevice("7505") << Hex("9021");
        QTest::newRow("device checksum")
            << 5 << kMatched << QByteArray() << Hex("10043861303200") << Hex("9011");
        // Sized frames a device selection whose code is three bytes instead of four.
        QTest::newRow("device size 3") << 5 << kMatched << QByteArray() << Sized(0x10, "8a0") << Hex("902B");
        QTest::newRow("unknown 33") << 5 << kMatched << QByteArray() << Hex("33") << Hex("B380");
        QTest::newRow("RX630 clock mode 1")
            << 6 << kMatched << SelectDevice("7505") << SelectClockMode(1) << Hex("9122");
        QTest::newRow("RX630 bit rate before clock")
            << 6 << kMatched << SelectDevice("7505") << SelectBitRate(1152, 1356, 4, 2) << Hex("BF80");
        QTest::newRow("rate 2304") << 5 << kMatched << SelectDevice("8a02") << SelectBitRate(2304, 0, 2, 1)
                                   << Hex("BF24");
        QTest::newRow("ratio 3") << 5 << kMatched << SelectDevice("8a02") << SelectBitRate(1152, 0, 3, 1)
                                 << Hex("BF26");
        QTest::newRow("RX630 30.00 MHz") << 6 << kMatched << SelectDevice("7505") + SelectClockMode(0)
                                         << SelectBitRate(1152, 3000, 2, 1) << Hex("BF25");
        QTest::newRow("RX630 13.56 MHz x8 x8") << 6 << kMatched << SelectDevice("7505") + SelectClockMode(0)
                                               << SelectBitRate(1152, 1356, 8, 8) << Hex("BF27");
        QTest::newRow("43 before 40") << 5 << kSetUp << QByteArray() << Single(kSelUserProg) << Hex("C380");
        QTest::newRow("RX231 42") << 5 << kProgErase << QByteArray() << Single(kSelUserBootProg)
                                  << Hex("C254");
        // 0xFFFB0000 lies below the first programmed address used elsewhere (0xFFFC0000), and
        // 0xFFFC0080 is not a multiple of 256.
        QTest::newRow("page outside") << 5 << kProgErase << Single(kSelUserProg)
                                      << Program256(0xFFFB0000, U8(Pattern(1))) << Hex("D02A");
        QTest::newRow("page unaligned") << 5 << kProgErase << Single(kSelUserProg)
                                        << Program256(0xFFFC0080, U8(Pattern(1))) << Hex("D02A");
        // The same page is programmed twice without an erase in between.
        QTest::newRow("page not erased")
            << 5 << kProgErase << Single(kSelUserProg) + Program256(0xFFFC0000, U8(Pattern(1)))
            << Program256(0xFFFC0000, U8(Pattern(2))) << Hex("D052");
        QTest::newRow("page checksum")
            << 5 << kProgErase << Single(kSelUserProg)
            << Program256(0xFFFC0000, U8(Pattern(1))).chopped(1) + char(0) << Hex("D011");
        QTest::newRow("RX231 block number")
            << 5 << kProgErase << Single(kSelErase) << EraseBlock(4) << Hex("D829");
        QTest::newRow("RX630 block 30")
            << 6 << kProgErase << Single(kSelErase) << EraseBlock(30) << Hex("D829");
        QTest::newRow("RX231 erase unaligned")
            << 5 << kProgErase << Single(kSelErase) << EraseBlockAt(0xFFFFB900) << Hex("D92A");
        QTest::newRow("RX231 erase outside")
            << 5 << kProgErase << Single(kSelErase) << EraseBlockAt(0xFFFBF800) << Hex("D92A");
        QTest::newRow("lock bit outside")
            << 5 << kProgErase << QByteArray() << ReadLockBit(0xFFFBFFFF) << Hex("F12A");
        QTest::newRow("read outside") << 5 << kProgErase << QByteArray()
                                      << ReadMemory(kUserArea, 0xFFFFFF80, 256, false) << Hex("D22A");
        QTest::newRow("read size 0") << 5 << kProgErase << QByteArray()
                                     << ReadMemory(kUserArea, 0xFFFC0000, 0, false) << Hex("D22B");
        // The first page is programmed and closed with the end-address frame, so the blank check
        // finds the user area not blank.
        QTest::newRow("blank check, not blank")
            << 5 << kProgErase
            << Single(kSelUserProg) + Program256(0xFFFC0000, U8(Pattern(1))) +
                   Program256(kEndAddress, nullptr)
            << Single(kBlankUserArea) << Hex("CD52");
    }
    void refusals() {
        QFETCH(int, cpu);
        QFETCH(Stage, stage);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, answer);
        Rig rig(Cpu(cpu));
        rig.Walk(stage);
        rig.Ask(before);
        QCOMPARE(rig.Ask(request).toHex(' '), answer.toHex(' '));
        // The second answer byte is the error that the status inquiry must now report.
        QCOMPARE(rig.Status().second, int(quint8(answer[1])));
        // The next accepted command clears the error.
        rig.Ask(TakenIn(rig.Status().first));
        QCOMPARE(rig.Status().second, 0);
    }

    void idCode_data() {
        QTest::addColumn<int>("cpu");
        QTest::addColumn<QByteArray>("idAck");
        QTest::newRow("RX231") << 5 << Hex("06");
        QTest::newRow("RX630") << 6 << Hex("26");
    }
    void idCode() {
        QFETCH(int, cpu);
        QFETCH(QByteArray, idAck);
        SimBootOptions o = Cpu(cpu);
        // Sixteen bytes, matching the length CheckIDCode reads.
        o.idCode = "0123456789ABCDEF";
        Rig rig(o);
        rig.Walk(kSetUp);
        QCOMPARE(rig.Ask(Single(kEnterProgErase)), Hex("16"));
        // Until the ID code is checked, the program selection is refused with the command error.
        QCOMPARE(rig.Ask(Single(kSelUserProg)), Hex("C380"));
        // Only the last character differs; the refusal leaves the state at 0x1F with error 0x63.
        QCOMPARE(rig.Ask(CheckIDCode(U8(QByteArray("0123456789ABCDEX")))), Hex("E063"));
        QCOMPARE(rig.Status(), qMakePair(0x1F, 0x63));
        QCOMPARE(rig.Ask(CheckIDCode(U8(o.idCode))), idAck);
        QCOMPARE(rig.Status(), qMakePair(0x3F, 0));
        QCOMPARE(rig.Ask(Single(kSelUserProg)), Hex("06"));
    }

    // Two pages are programmed at each end of the user area from 0xFFFC0000. Programming counts as
    // complete only after the end-address frame. The test then checks read-back, the CRC and sum
    // answers, and a partial erase.
    void flashModel() {
        Rig rig;
        rig.Walk(kProgErase);
        const QByteArray a = Pattern(3), b = Pattern(9);
        QCOMPARE(rig.Ask(Single(kBlankUserArea)), Hex("06"));
        QCOMPARE(rig.Ask(Single(kSelUserProg)), Hex("06"));
        QCOMPARE(rig.Page(0xFFFC0000, a), Hex("06"));
        QCOMPARE(rig.Page(0xFFFFFF00, b), Hex("06"));
        QCOMPARE(rig.flash.ProgramComplete(), false);
        QCOMPARE(rig.Ask(Program256(kEndAddress, nullptr)), Hex("06"));
        QCOMPARE(rig.flash.ProgramComplete(), true);
        QCOMPARE(rig.Ask(ReadMemory(kUserArea, 0xFFFC0000, 256, false)), Long(kReadMemory, a));
        // The second read uses the alternate read code and must answer the same way.
        QCOMPARE(rig.Ask(ReadMemory(kUserArea, 0xFFFFFF00, 256, true)), Long(kReadMemory, b));

        // Rebuilds the expected flash: 0x40000 bytes of 0xFF with page `a` at offset 0 and `b` at
        // 0x3FF00 (0xFFFFFF00 - 0xFFFC0000).
        QByteArray image(0x40000, char(0xFF));
        image.replace(0, 256, a);
        image.replace(0x3FF00, 256, b);
        const QByteArray crc = rig.Ask(Single(kFlashCrc));
        // The CRC covers only the first 0x3C000 bytes of the image, in big-endian order after the
        // 0x9F code.
        QCOMPARE(crc, Hex("9F") + Be16(Crc16::X25(U8(image), 0x3C000)));
        quint32 sum = 0;
        // A 32-bit byte sum over all 0x40000 bytes; the answer carries it big-endian in an inquiry
        // frame.
        for (char c : image) sum += quint8(c);
        QCOMPARE(rig.Ask(Single(kSumUserArea)), Inquiry(0x5B, Be32(sum)));

        // The top 2 KiB block goes; the first page stays.
        QCOMPARE(rig.Ask(Single(kSelErase) + EraseBlockAt(0xFFFFF800) + EraseBlockAt(kEndAddress)),
                 Hex("060606"));
        // The block from 0xFFFFF800 covers the 2 KiB holding `b` and now reads as 0xFF, while the
        // page at 0xFFFC0000 keeps `a`.
        QCOMPARE(rig.Ask(ReadMemory(kUserArea, 0xFFFFFF00, 256, false)),
                 Long(kReadMemory, QByteArray(256, char(0xFF))));
        QCOMPARE(rig.Ask(ReadMemory(kUserArea, 0xFFFC0000, 256, false)), Long(kReadMemory, a));
    }

    void numberedBlocks_data() {
        QTest::addColumn<int>("block");
        QTest::addColumn<quint32>("start");
        QTest::addColumn<quint32>("end");
        // Sizes follow from the ends: block 0 is 4 KiB, block 3 is 4 KiB, block 8 is 8 KiB, block
        // 29 is 16 KiB.
        QTest::newRow("0") << 0 << 0xFFFFF000u << 0xFFFFFFFFu;
        QTest::newRow("3") << 3 << 0xFFFFC000u << 0xFFFFCFFFu;
        QTest::newRow("8") << 8 << 0xFFFF6000u << 0xFFFF7FFFu;
        QTest::newRow("29") << 29 << 0xFFFC0000u << 0xFFFC3FFFu;
    }
    void numberedBlocks() {
        QFETCH(int, block);
        QFETCH(quint32, start);
        QFETCH(quint32, end);
        Rig rig(Cpu(6));
        // Zeroing the whole flash first means only erased bytes read 0xFF.
        rig.flash.Data().fill(0x00);
        rig.Walk(kProgErase);
        // Three acknowledgements: the erase selection, the numbered block, and the end block.
        QCOMPARE(rig.Ask(Single(kSelErase) + EraseBlock(quint8(block)) + EraseBlock(kEraseEndBlock)),
                 Hex("0606"
                     "06"));
        const QByteArray& data = rig.flash.Data();
        // The count is inclusive; for block 0, 0xFFFFFFFF - 0xFFFFF000 + 1 = 4096.
        const qsizetype from = qsizetype(start - rig.flash.RomStart()), count = qsizetype(end - start) + 1;
        QCOMPARE(data.mid(from, count), QByteArray(count, char(0xFF)));
        // The number of 0xFF bytes equals the block size only if nothing outside the block was
        // erased.
        QCOMPARE(data.count(char(0xFF)), count);
    }

    void lockBits() {
        Rig rig;
        rig.Walk(kProgErase);
        // Before the lock bit is programmed the read answers 0x40; after it, a read at 0xFFFEF800,
        // in the same 2 KiB range as 0xFFFEFFFF, answers 0x00.
        QCOMPARE(rig.Ask(ReadLockBit(0xFFFEFFFF)), Hex("40"));
        QCOMPARE(rig.Ask(ProgLockBit(0xFFFEFFFF)), Hex("06"));
        QCOMPARE(rig.Ask(ReadLockBit(0xFFFEF800)), Hex("00"));
        // The erase selection is acknowledged, but erasing the locked block is refused with error
        // 0x51.
        QCOMPARE(rig.Ask(Single(kSelErase) + EraseBlockAt(0xFFFEF800)), Hex("06D951"));
        // The end address closes the erase wait before lock bits are disabled; erasing the same
        // block then succeeds.
        QCOMPARE(rig.Ask(EraseBlockAt(kEndAddress) + Single(kDisableLockBit)), Hex("0606"));
        QCOMPARE(rig.Ask(Single(kSelErase) + EraseBlockAt(0xFFFEF800) + EraseBlockAt(kEndAddress)),
                 Hex("060606"));
        // After lock bits are enabled again, the read answers 0x40 as at the start.
        QCOMPARE(rig.Ask(Single(kEnableLockBit) + ReadLockBit(0xFFFEFFFF)), Hex("0640"));
    }

    void faults_data() {
        QTest::addColumn<int>("cpu");
        // Written as "option=value" and applied by faults.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answer");
        const QByteArray page0 = Program256(0xFFFC0000, U8(Pattern(1)));
        const QByteArray page1 = Program256(0xFFFC0100, U8(Pattern(2)));
        QTest::newRow("refuse block 2 (RX231)")
            << 5 << "refuseBlock=2" << Single(kSelErase) + EraseBlockAt(0xFFFFF800) + EraseBlockAt(0xFFFFF000)
            << EraseBlockAt(0xFFFFE800) << Hex("D951");
        QTest::newRow("refuse block 7 (RX630)")
            << 6 << "refuseBlock=7" << Single(kSelErase) + EraseBlock(6) << EraseBlock(7) << Hex("D851");
        QTest::newRow("refuse page 1")
            << 5 << "refusePage=1" << Single(kSelUserProg) + page0 << page1 << Hex("D053");
        QTest::newRow("drop at page 1")
            << 5 << "dropLinkAtPage=1" << Single(kSelUserProg) + page0 << page1 << QByteArray();
        QTest::newRow("power cut at page 1")
            << 5 << "powerCutAtPage=1" << Single(kSelUserProg) + page0 << page1 << QByteArray();
        // 67 is 0x43, the code of the program selection sent just before.
        QTest::newRow("silent after 43")
            << 5 << "silentAfterCommand=67" << Single(kSelUserProg) << page0 << QByteArray();
        QTest::newRow("delay 40") << 5 << "delayMs=40" << QByteArray() << Single(kSelUserProg) << Hex("06");
    }
    void faults() {
        QFETCH(int, cpu);
        QFETCH(QString, fault);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, answer);
        SimBootOptions o = Cpu(cpu);
        // Every row has one '=', so kv[1] exists. Only the named option is set; the rest keep
        // their defaults.
        const QStringList kv = fault.split('=');
        const int value = kv[1].toInt();
        if (kv[0] == "refuseBlock")
            o.refuseBlock = value;
        if (kv[0] == "refusePage")
            o.refusePage = value;
        if (kv[0] == "dropLinkAtPage")
            o.dropLinkAtPage = value;
        if (kv[0] == "powerCutAtPage")
            o.powerCutAtPage = value;
        if (kv[0] == "silentAfterCommand")
            o.silentAfterCommand = value;
        if (kv[0] == "delayMs")
            o.delayMs = value;
        Rig rig(o);
        rig.Walk(kProgErase);
        rig.Ask(before);
        QCOMPARE(rig.Ask(request).toHex(' '), answer.toHex(' '));
        // Only the link-drop and power-cut rows may drop the line, and each exactly once.
        QCOMPARE(rig.line.drops, kv[0] == "dropLinkAtPage" || kv[0] == "powerCutAtPage" ? 1 : 0);
        // The delay is checked on the last Transmit call, the answer to the request.
        if (o.delayMs)
            QCOMPARE(rig.line.delays.last(), o.delayMs);
    }

    // Turns on the corruption options: the inquiry answers must carry the byte sum 0xFF, a
    // programmed page must read back other than sent, and the CRC answer must not match the
    // flash's own Crc().
    void corruptions() {
        SimBootOptions o;
        o.wrongCrc = true;
        o.corruptInquiries = true;
        o.corruptPage = 0;
        Rig rig(o);
        rig.Walk(kMatched);
        QCOMPARE(int(Sum(rig.Ask(Single(kInqSupportDevice)))), 0xFF);
        QCOMPARE(int(Sum(rig.Ask(Single(kInqBootStatus)))), 0xFF);
        rig.Walk(kSetUp);
        rig.Walk(kProgErase);
        const QByteArray page = Pattern(5);
        QCOMPARE(rig.Ask(Single(kSelUserProg) + Program256(0xFFFC0000, U8(page)) +
                         Program256(kEndAddress, nullptr)),
                 Hex("060606"));
        const QByteArray read = rig.Ask(ReadMemory(kUserArea, 0xFFFC0000, 256, false));
        // 262 bytes is the long-frame header, the 256-byte page, and the rest of the frame; the
        // page is taken from kLongHeader on.
        QCOMPARE(read.size(), 262);
        QVERIFY(read.mid(kLongHeader, kPageSize) != page);
        QVERIFY(rig.Ask(Single(kFlashCrc)) != Hex("9F") + Be16(rig.flash.Crc()));
    }

    void realTimeWork() {
        SimBootOptions o;
        o.realTime = true;
        Rig rig(o);
        rig.Walk(kProgErase);
        rig.Ask(Single(kSelUserProg));
        // Clearing after the selection leaves only the delays of the ten page answers.
        rig.line.delays.clear();
        for (int i = 0; i < 10; ++i) rig.Page(0xFFFC0000 + quint32(i) * 256, Pattern(i));
        int total = 0;
        for (int d : rig.line.delays) total += d;
        // The sum is compared in whole milliseconds.
        QCOMPARE(total, 17);  // 10 x 1.7 ms
    }

    void restartAndPowerCycle() {
        Rig rig;
        rig.Walk(kProgErase);
        QCOMPARE(rig.Ask(Single(kSelUserProg) + Program256(0xFFFC0000, U8(Pattern(4)))), Hex("0606"));
        // A power cycle now would find the programming unfinished.
        QTemporaryDir dir;
        const QString path = dir.filePath("flash.bin");
        // Saves the flash with the bit rate and ROM version it is to restore; Load must return
        // both.
        QVERIFY(rig.flash.Save(path, {38400, "0.98.0000"}));
        SimFlash saved;
        SimRwSettings settings;
        QVERIFY(saved.Load(path, settings));
        // Only one page was sent and no end-address frame, so the saved flash is marked
        // unfinished.
        QCOMPARE(saved.ProgramComplete(), false);
        QCOMPARE(saved.Data(), rig.flash.Data());
        QCOMPARE(settings.appBitRate, 38400);
        QCOMPARE(settings.romVersion, QByteArray("0.98.0000"));
        // The content ends the file: scripts compare its tail with the image written.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().right(rig.flash.Data().size()), rig.flash.Data());

        // The end-address page is answered 0x06 and the restart command 0x9D; the restart runs the
        // Rig callback once.
        QCOMPARE(rig.Ask(Program256(kEndAddress, nullptr) + Single(kRestart)), Hex("069D"));
        QCOMPARE(rig.restarts, 1);
        QCOMPARE(rig.flash.ProgramComplete(), true);

        // Entered anew, the boot program wants bit-rate matching first.
        rig.PowerCycle();
        // A power cycle returns the UART rate to 19200 and drops the set-up, so status goes
        // unanswered until matching is redone.
        QCOMPARE(rig.boot.UartBitRate(), 19200);
        QCOMPARE(rig.Ask(Single(kInqBootStatus)), QByteArray());
        rig.Walk(kMatched);
        QCOMPARE(rig.Status(), qMakePair(0x11, 0));
    }
};

// Runs every private slot with a QCoreApplication. The moc include is needed because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(TestBootProgram)
#include "tst_bootprogram.moc"
