/*
 * Pins the exact bytes of boot request frames, and the shape of answer frames, against hex checked
 * by hand. Each frame with a sum ends in a byte chosen so that all of the frame's bytes add up to
 * 0 modulo 256. sum() checks that rule on its own, and programFrame() and answers() check it on
 * whole frames.
 */
#include <QTest>

#include "proto/BootFrame.h"

namespace {
QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(hex);
}
const quint8* U8(const QByteArray& b) {
    return reinterpret_cast<const quint8*>(b.constData());
}
}  // namespace

class TestBootFrame : public QObject {
    Q_OBJECT
  private slots:
    void sum_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("sum");
        // 10+04+37+35+30+35 = E5, and 100-E5 = 1B: the sum is the two's complement of the byte
        // total.
        QTest::newRow("10 04 37 35 30 35") << Hex("100437353035") << 0x1B;
        QTest::newRow("50 FF FF FF FF") << Hex("50FFFFFFFF") << 0xB4;
        // An empty input, and one whose bytes already total 0x100, both give 0.
        QTest::newRow("nothing") << QByteArray() << 0x00;
        QTest::newRow("01 FF (sum 0)") << Hex("01FF") << 0x00;
        QTest::newRow("01") << Hex("01") << 0xFF;
    }
    void sum() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, sum);
        QCOMPARE(int(BootFrame::Sum(bytes)), sum);
    }

    void requests_data() {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray ffId(16, char(0xFF));
        // Code 10, length 4, the four characters of the device code, then the sum.
        QTest::newRow("select device 8a02") << BootFrame::SelectDevice("8a02") << Hex("100438613032F1");
        QTest::newRow("select device 7505") << BootFrame::SelectDevice("7505") << Hex("1004373530351B");
        QTest::newRow("clock mode 0") << BootFrame::SelectClockMode(0) << Hex("110100EE");
        // Fields are big-endian. 1152 = 0x0480 comes first, then the second value (0, 1356 =
        // 0x054C or 1965 = 0x07AD), then 02, then the last two arguments as one byte each.
        QTest::newRow("bit rate 1152/0/2/1")
            << BootFrame::SelectBitRate(1152, 0, 2, 1) << Hex("3F070480000002020131");
        QTest::newRow("bit rate 1152/1356/4/2")
            << BootFrame::SelectBitRate(1152, 1356, 4, 2) << Hex("3F070480054C020402DD");
        QTest::newRow("bit rate 1152/1965/4/2")
            << BootFrame::SelectBitRate(1152, 1965, 4, 2) << Hex("3F07048007AD0204027A");
        // Sixteen ID bytes follow code 60 and length 0x10.
        QTest::newRow("ID code FF x16")
            << BootFrame::CheckIDCode(U8(ffId)) << Hex("6010FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFA0");
        // Address FFFFFFFF with a null data pointer gives a six-byte frame with no page: code,
        // address and sum.
        QTest::newRow("program end") << BootFrame::Program256(0xFFFFFFFF, nullptr) << Hex("50FFFFFFFFB4");
        QTest::newRow("erase block FF") << BootFrame::EraseBlock(0xFF) << Hex("5801FFA8");
        QTest::newRow("erase block 4") << BootFrame::EraseBlock(4) << Hex("580104A3");
        QTest::newRow("erase at FFFFFFFF") << BootFrame::EraseBlockAt(0xFFFFFFFF) << Hex("5904FFFFFFFFA7");
        QTest::newRow("erase at FFFFB800") << BootFrame::EraseBlockAt(0xFFFFB800) << Hex("5904FFFFB800ED");
        QTest::newRow("read lock bit FFFEFFFF")
            << BootFrame::ReadLockBit(0xFFFEFFFF) << Hex("710401FEFFFF8E");
        QTest::newRow("prog lock bit FFFEFFFF")
            << BootFrame::ProgLockBit(0xFFFEFFFF) << Hex("770401FEFFFF88");
        QTest::newRow("read memory FFFA0000")
            << BootFrame::ReadMemory(0x01, 0xFFFA0000, 256, false) << Hex("520901FFFA000000000100AA");
        // The last argument only swaps command byte 52 for FF; the sum changes with it, from AA to
        // FD.
        QTest::newRow("read memory FFFA0000 alt")
            << BootFrame::ReadMemory(0x01, 0xFFFA0000, 256, true) << Hex("FF0901FFFA000000000100FD");
        // A single command byte, with no length and no sum.
        QTest::newRow("single 4D") << BootFrame::Single(0x4D) << Hex("4D");
    }
    void requests() {
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, expected);
        // Compared as spaced hex, so a failure shows which byte differs.
        QCOMPARE(frame.toHex(' '), expected.toHex(' '));
    }

    void programFrame() {
        QByteArray page(256, 0);
        for (int i = 0; i < page.size(); ++i) page[i] = char(i);
        const QByteArray frame = BootFrame::Program256(0xFFFC0100, U8(page));
        // 1 code byte + 4 address bytes + 256 data bytes + 1 sum byte = 262.
        QCOMPARE(frame.size(), 262);
        QCOMPARE(frame.left(5), Hex("50FFFC0100"));
        QCOMPARE(frame.mid(5, 256), page);
        QCOMPARE(int(BootFrame::Sum(frame)), 0);
    }

    void answers_data() {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("length");
        // An inquiry answer is a code, one size byte, the data and a sum: 2 + 2 + 1 = 5.
        QTest::newRow("inquiry 5F 3F 00") << BootFrame::Inquiry(0x5F, Hex("3F00")) << Hex("5F023F00") << 5;
        // 0xC8 = 200 data bytes with a one-byte size: 1 + 1 + 200 + 1 = 203.
        QTest::newRow("inquiry C8 bytes")
            << BootFrame::Inquiry(0x35, QByteArray(0xC8, 'x')) << Hex("35C8") << 203;
        // A long answer carries a four-byte big-endian size: 1 + 4 + 256 + 1 = 262.
        QTest::newRow("long 256 bytes")
            << BootFrame::Long(0x52, QByteArray(256, char(0xA5))) << Hex("5200000100A5") << 262;
    }
    void answers() {
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, head);
        QFETCH(int, length);
        QCOMPARE(frame.size(), length);
        QVERIFY(frame.startsWith(head));
        QCOMPARE(int(BootFrame::Sum(frame)), 0);
    }
};

QTEST_GUILESS_MAIN(TestBootFrame)
#include "tst_bootframe.moc"
