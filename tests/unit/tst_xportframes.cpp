/*
 * Checks XPortFrames' byte helpers: mapping a speed code to a four-bit selector and back, writing
 * the selector into the low nibble of a byte, wrapping a 120-byte record into a write request, and
 * turning a device-information datagram into display lines. DevInfo builds the datagram whose
 * fields the decode rows expect.
 */
#include <QTest>

#include "proto/XPortFrames.h"

namespace {
// A device-information datagram cut or padded to `length`: ID "A9", firmware 6.5, MAC 00-20-4A-0B-FE-7C.
QByteArray DevInfo(int length = 30, quint8 command = 0xF7) {
    // The fields go into 30 bytes first: the command at byte 3, the version in bytes 6 and 7, the
    // ID in 8 and 9, and the MAC in 24 to 29. A truncating leftJustified then cuts the buffer
    // shorter.
    QByteArray d(30, '\0');
    d[3] = char(command);
    d[6] = char(0x5F);  // the low 4 bits are not part of the version
    d[7] = char(6);
    d[8] = 'A';
    d[9] = '9';
    const QByteArray mac = QByteArray::fromHex("00204A0BFE7C");
    d.replace(24, 6, mac);
    return d.leftJustified(length, '\0', true);  // longer: zeros after the fields
}
}  // namespace

class TestXPortFrames : public QObject {
    Q_OBJECT
  private slots:
    void rewritesSelector_data() {
        QTest::addColumn<int>("speedCode");
        QTest::addColumn<int>("selector");
        QTest::addColumn<quint8>("rewritten");  // byte 0x4A after the rewrite
        // Codes 0 to 4 map to selectors 2, 1, 0, 9 and 8, and any other code falls back to 1. The
        // rewrite keeps the high nibble, so 0x4A with code 3 becomes 0x49.
        QTest::newRow("0 (9600)") << 0 << 0x2 << quint8(0x42);
        QTest::newRow("1 (19200)") << 1 << 0x1 << quint8(0x41);
        QTest::newRow("2 (38400)") << 2 << 0x0 << quint8(0x40);
        QTest::newRow("3 (57600)") << 3 << 0x9 << quint8(0x49);
        QTest::newRow("4 (115200)") << 4 << 0x8 << quint8(0x48);
        QTest::newRow("5") << 5 << 0x1 << quint8(0x41);
        QTest::newRow("7") << 7 << 0x1 << quint8(0x41);
        QTest::newRow("-1") << -1 << 0x1 << quint8(0x41);
    }
    void rewritesSelector() {
        QFETCH(int, speedCode);
        QFETCH(int, selector);
        QFETCH(quint8, rewritten);
        QCOMPARE(int(XPortFrames::SpeedSelector(speedCode)), selector);
        QCOMPARE(XPortFrames::RewriteSelector(0x4A, speedCode), rewritten);
        QCOMPARE(XPortFrames::RewriteSelector(0xF0, speedCode), quint8(0xF0 | selector));
        // Read back from a record: the speed code that writes it (an unknown code writes 19200's).
        QCOMPARE(XPortFrames::SelectorSpeedCode(selector), speedCode >= 0 && speedCode <= 4 ? speedCode : 1);
    }

    void knowsNoSpeedCodeForOtherSelectors() {
        for (int selector : {0x3, 0x4, 0x7, 0xA, 0xF}) QCOMPARE(XPortFrames::SelectorSpeedCode(selector), -1);
        // WithSelector writes the selector as given, with no mapping, so 0x4A with 3 gives 0x43.
        QCOMPARE(XPortFrames::WithSelector(0x4A, 0x3), quint8(0x43));
    }

    void buildsRequests() {
        QByteArray record(120, '\0');
        // Filling the record with 1 to 120 makes any shifted or dropped byte show after the
        // four-byte header.
        for (int i = 0; i < 120; ++i) record[i] = char(i + 1);
        const QByteArray write = XPortFrames::Write(record);
        QCOMPARE(write.size(), 124);
        QCOMPARE(write.left(4), QByteArray::fromHex("000000FD"));
        QCOMPARE(write.mid(4), record);
    }

    void decodesDeviceInformation_data() {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QStringList>("lines");
        const QStringList lines = {"ID : A9", "Firmware : 6.5", "MAC Address : 00-20-4A-0B-FE-7C"};
        // Only a datagram of at least 30 bytes with command 0xF7 decodes, and any extra bytes are
        // ignored. A shorter datagram or another command gives no lines.
        QTest::newRow("30 bytes F7") << DevInfo() << lines;
        QTest::newRow("31 bytes F7") << DevInfo(31) << lines;
        QTest::newRow("29 bytes F7") << DevInfo(29) << QStringList();
        QTest::newRow("30 bytes FB") << DevInfo(30, 0xFB) << QStringList();
        QTest::newRow("4 bytes F7") << DevInfo(4) << QStringList();
        QTest::newRow("empty") << QByteArray() << QStringList();
    }
    void decodesDeviceInformation() {
        QFETCH(QByteArray, datagram);
        QFETCH(QStringList, lines);
        QCOMPARE(XPortFrames::DevInfoLines(datagram), lines);
    }
};

QTEST_GUILESS_MAIN(TestXPortFrames)
#include "tst_xportframes.moc"
