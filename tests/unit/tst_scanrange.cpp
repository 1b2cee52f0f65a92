// The addresses a scan asks: ranges as typed, hosts files, and the size a scan takes unforced.

#include <QTemporaryDir>
#include <QTest>

#include "controller/ConnectStep.h"
#include "scan/ScanTargets.h"

namespace {
QList<quint32> Span(const char* first, const char* last) {
    QList<quint32> all;
    for (quint64 a = AddressFromText(QLatin1String(first)); a <= AddressFromText(QLatin1String(last)); ++a)
        all << quint32(a);
    return all;
}

// Returns the file's path, or an empty string if opening it or writing all of it fails; the caller
// checks for that. The name hosts.txt is what the refused-file row expects to see in its message.
QString WriteFile(const QTemporaryDir& dir, const QByteArray& text) {
    const QString path = dir.filePath(QStringLiteral("hosts.txt"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return {};
    return path;
}
}  // namespace

class TestScanRange : public QObject {
    Q_OBJECT
  private slots:
    void parsesRanges_data() {
        QTest::addColumn<QStringList>("ranges");
        QTest::addColumn<QList<quint32>>("addresses");  // empty: refused
        QTest::newRow("one address") << QStringList{"192.168.1.20"} << Span("192.168.1.20", "192.168.1.20");
        QTest::newRow("blanks around") << QStringList{" 10.0.0.7 "} << Span("10.0.0.7", "10.0.0.7");
        QTest::newRow("/24 without network and broadcast")
            << QStringList{"192.168.1.0/24"} << Span("192.168.1.1", "192.168.1.254");
        QTest::newRow("/24 from a host address")
            << QStringList{"192.168.1.77/24"} << Span("192.168.1.1", "192.168.1.254");
        QTest::newRow("/30") << QStringList{"10.1.2.4/30"} << Span("10.1.2.5", "10.1.2.6");
        QTest::newRow("/31 has no broadcast") << QStringList{"10.1.2.4/31"} << Span("10.1.2.4", "10.1.2.5");
        QTest::newRow("/32") << QStringList{"10.1.2.4/32"} << Span("10.1.2.4", "10.1.2.4");
        QTest::newRow("/22") << QStringList{"172.16.4.0/22"} << Span("172.16.4.1", "172.16.7.254");
        QTest::newRow("from-to") << QStringList{"192.168.1.250-192.168.2.3"}
                                 << Span("192.168.1.250", "192.168.2.3");
        QTest::newRow("from-to, last octet")
            << QStringList{"192.168.1.10-12"} << Span("192.168.1.10", "192.168.1.12");
        QTest::newRow("overlapping, kept once and sorted")
            << QStringList{"10.0.0.9", "10.0.0.5-10", "10.0.0.1"}
            << QList<quint32>{AddressFromText("10.0.0.1")} + Span("10.0.0.5", "10.0.0.10");
        QTest::newRow("backwards") << QStringList{"10.0.0.9-10.0.0.5"} << QList<quint32>();
        QTest::newRow("backwards, last octet") << QStringList{"10.0.0.9-5"} << QList<quint32>();
        QTest::newRow("prefix 33") << QStringList{"10.0.0.0/33"} << QList<quint32>();
        QTest::newRow("no prefix") << QStringList{"10.0.0.0/"} << QList<quint32>();
        QTest::newRow("signed prefix") << QStringList{"10.0.0.0/+24"} << QList<quint32>();
        QTest::newRow("octet 256") << QStringList{"10.0.0.256"} << QList<quint32>();
        QTest::newRow("three octets") << QStringList{"10.0.1"} << QList<quint32>();
        QTest::newRow("a name") << QStringList{"localhost"} << QList<quint32>();
        QTest::newRow("empty octet") << QStringList{"10..0.1"} << QList<quint32>();
        QTest::newRow("last octet 256") << QStringList{"10.0.0.1-256"} << QList<quint32>();
        // In each of these last rows the whole range is refused rather than trimmed, even where
        // most of its addresses would be usable.
        QTest::newRow("0.x.x.x") << QStringList{"0.0.0.1"} << QList<quint32>();
        QTest::newRow("multicast") << QStringList{"224.0.0.1"} << QList<quint32>();
        QTest::newRow("up to the limited broadcast")
            << QStringList{"255.255.255.250-255"} << QList<quint32>();
        QTest::newRow("a block that reaches 0.x.x.x") << QStringList{"0.0.0.0/7"} << QList<quint32>();
    }
    void parsesRanges() {
        QFETCH(QStringList, ranges);
        QFETCH(QList<quint32>, addresses);
        ScanTargets targets;
        QString error;
        bool ok = true;
        // Add comes before the && so that every range is still tried after an earlier one fails;
        // ok ends false if any of them failed.
        for (const QString& r : ranges) ok = targets.Add(r, &error) && ok;
        QCOMPARE(ok, !addresses.isEmpty());
        if (ok) {
            QCOMPARE(targets.Addresses(), addresses);
        } else {
            // The message must name the refused range as trimmed; in every refusing row that range
            // is the only one. A refusal leaves no addresses behind.
            QVERIFY2(error.contains(ranges.last().trimmed()), qPrintable(error));
            QVERIFY(targets.Addresses().isEmpty());
        }
    }

    // More than a /22 only when forced; nothing at all never.
    void checksTheSize_data() {
        // The limit counts addresses, not the prefix. A /22 yields 1022 once network and broadcast
        // are dropped, the from-to row of exactly 1024 passes, and 1025 fails. Forcing lifts the
        // limit, but an empty list fails even when forced.
        QTest::addColumn<QString>("range");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("/22 (1022 addresses)") << "10.0.0.0/22" << false << true;
        QTest::newRow("1024 addresses") << "10.0.0.0-10.0.3.255" << false << true;
        QTest::newRow("1025 addresses") << "10.0.0.0-10.0.4.0" << false << false;
        QTest::newRow("/21") << "10.0.0.0/21" << false << false;
        QTest::newRow("/21, forced") << "10.0.0.0/21" << true << true;
        QTest::newRow("/16, forced") << "10.0.0.0/16" << true << true;
        QTest::newRow("nothing") << "" << true << false;
    }
    void checksTheSize() {
        QFETCH(QString, range);
        QFETCH(bool, force);
        QFETCH(bool, accepted);
        ScanTargets targets;
        QString error;
        // An empty range is never added, so Check sees no addresses at all.
        if (!range.isEmpty())
            QVERIFY(targets.Add(range, &error));
        QCOMPARE(targets.Check(force, &error), accepted);
        if (!accepted)
            QVERIFY(!error.isEmpty());
    }

    void refusesMoreThanAnyNetwork() {
        ScanTargets targets;
        QString error;
        // Add caps the running total whatever force is set to. A /16 alone passes and a /15 does
        // not. Adding a /29 to the /16 makes 65534 + 6 = 65540, so it is refused.
        QVERIFY(!targets.Add(QStringLiteral("10.0.0.0/15"), &error));
        QVERIFY(targets.Add(QStringLiteral("10.0.0.0/16"), &error));
        QVERIFY(!targets.Add(QStringLiteral("10.1.0.0/29"), &error));  // 65534 + 6
    }

    // A hosts file as `update --hosts` reads it (ports, comments, blank lines), and ranges too.
    void readsHostsFiles_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<quint32>>("addresses");
        QTest::addColumn<QString>("error");  // part of the message for a refused file
        QTest::newRow("update's hosts file")
            << QByteArray("\xEF\xBB\xBF# line 1\n127.0.0.3:10777\n\n  127.0.0.2  # the first\n127.0.0.4\n")
            << Span("127.0.0.2", "127.0.0.4") << QString();
        QTest::newRow("ranges and CRLF")
            << QByteArray("10.0.0.0/30\r\n10.0.0.8-9\r\n")
            << Span("10.0.0.1", "10.0.0.2") + Span("10.0.0.8", "10.0.0.9") << QString();
        QTest::newRow("a bad line is named")
            << QByteArray("10.0.0.1\nrouter\n") << QList<quint32>() << QStringLiteral("hosts.txt:2: ");
    }
    void readsHostsFiles() {
        QFETCH(QByteArray, text);
        QFETCH(QList<quint32>, addresses);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = WriteFile(dir, text);
        QVERIFY(!path.isEmpty());
        ScanTargets targets;
        QString why;
        // The return value must say whether the file was accepted; the message is checked only for
        // refused files.
        QCOMPARE(targets.AddHostsFile(path, &why), error.isEmpty());
        if (error.isEmpty())
            QCOMPARE(targets.Addresses(), addresses);
        else
            QVERIFY2(why.contains(error), qPrintable(why));
    }

    void namesAFileItCannotRead() {
        ScanTargets targets;
        QString why;
        QVERIFY(!targets.AddHostsFile(QStringLiteral("/nonexistent/hosts.txt"), &why));
        QVERIFY2(why.startsWith(QStringLiteral("cannot read /nonexistent/hosts.txt")), qPrintable(why));
    }
};

QTEST_GUILESS_MAIN(TestScanRange)
#include "tst_scanrange.moc"
