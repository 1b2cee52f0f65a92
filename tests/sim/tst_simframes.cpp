// The frame pieces only the simulated devices use.

#include <QTest>

#include "SimFrames.h"

namespace {
// Shorthand so the data rows read as hex.
QByteArray Hex(const char* text) {
    return QByteArray::fromHex(text);
}
}  // namespace

class TestSimFrames : public QObject {
    Q_OBJECT
  private slots:
    // Each selector in the table maps to one bit rate; a selector outside it, 0xA here, gives 0.
    void selectorBitRates_data() {
        QTest::addColumn<int>("selector");
        QTest::addColumn<int>("bitRate");
        QTest::newRow("2") << 0x2 << 9600;
        QTest::newRow("1") << 0x1 << 19200;
        QTest::newRow("0") << 0x0 << 38400;
        QTest::newRow("9") << 0x9 << 57600;
        QTest::newRow("8") << 0x8 << 115200;
        QTest::newRow("A") << 0xA << 0;
    }
    void selectorBitRates() {
        QFETCH(int, selector);
        QFETCH(int, bitRate);
        QCOMPARE(SimFrames::SelectorBitRate(selector), bitRate);
    }

    // FindRwFrameAtEnd returns the index where a valid frame that ends at the last byte starts, or
    // -1; three noise bytes put the start at 3.
    void findRwFrameAtEnd_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("start");
        const QByteArray model = Hex("02004F019303E80D");
        QTest::newRow("frame alone") << model << 0;
        QTest::newRow("noise, then frame") << Hex("FF0280") + model << 3;
        // Noise that opens a long frame must not hide the real one behind it.
        QTest::newRow("false header, then frame") << Hex("0200307F") + model << 4;
        QTest::newRow("wrong sum") << Hex("02004F019303E90D") << -1;
        QTest::newRow("no ETX") << Hex("02004F019304E90D") << -1;
        // A frame that lacks its last byte is not found yet.
        QTest::newRow("no CR yet") << model.left(7) << -1;
    }
    void findRwFrameAtEnd() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, start);
        QCOMPARE(SimFrames::FindRwFrameAtEnd(bytes), start);
    }
};

QTEST_GUILESS_MAIN(TestSimFrames)
#include "tst_simframes.moc"
