/*
 * Checks AddressFromText and AddressText, which convert between dotted-quad text and a 32-bit
 * address with the first octet in the top byte. Any text that is not exactly four decimal octets
 * from 0 to 255 maps to kAddressNone.
 */
#include <QTest>

#include "controller/ConnectStep.h"

// Address text as the connection dialog reads the previous destination and writes the new one.
class TestConnectStep : public QObject {
    Q_OBJECT
  private slots:
    void addressFromText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("address");
        // 192 = C0, 168 = A8, 5 = 05 and 10 = 0A, with the first octet in the highest byte.
        QTest::newRow("192.168.5.10") << QStringLiteral("192.168.5.10") << 0xC0A8050Au;
        QTest::newRow("0.0.0.0") << QStringLiteral("0.0.0.0") << 0u;
        QTest::newRow("empty") << QString() << kAddressNone;
        // Three or five parts, an octet above 255, an empty part, a sign or a host name are all
        // refused outright, never partly parsed.
        QTest::newRow("10.1.2") << QStringLiteral("10.1.2") << kAddressNone;
        QTest::newRow("1.2.3.4.5") << QStringLiteral("1.2.3.4.5") << kAddressNone;
        QTest::newRow("256.1.1.1") << QStringLiteral("256.1.1.1") << kAddressNone;
        QTest::newRow("1..2.3") << QStringLiteral("1..2.3") << kAddressNone;
        QTest::newRow("-1.2.3.4") << QStringLiteral("-1.2.3.4") << kAddressNone;
        QTest::newRow("host name") << QStringLiteral("xport.local") << kAddressNone;
    }
    void addressFromText() {
        QFETCH(QString, text);
        QFETCH(quint32, address);
        QCOMPARE(AddressFromText(text), address);
    }

    void addressText_data() {
        QTest::addColumn<quint32>("address");
        QTest::addColumn<QString>("text");
        QTest::newRow("10.0.0.170") << 0x0A0000AAu << QStringLiteral("10.0.0.170");
        QTest::newRow("255.255.255.0") << 0xFFFFFF00u << QStringLiteral("255.255.255.0");
        QTest::newRow("0.0.0.0") << 0u << QStringLiteral("0.0.0.0");
    }
    void addressText() {
        QFETCH(quint32, address);
        QFETCH(QString, text);
        QCOMPARE(AddressText(address), text);
    }
};

QTEST_GUILESS_MAIN(TestConnectStep)
#include "tst_connectstep.moc"
