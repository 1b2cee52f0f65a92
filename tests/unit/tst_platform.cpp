#include <QTest>

#include "platform/Platform.h"

// The operating system's side of the program, on the system it was built for (the Windows build
// runs these under Wine).
class TestPlatform : public QObject {
    Q_OBJECT
  private slots:
    // The About box's version: on Windows read back from the program's own version resource.
    void productVersion() {
#ifndef Q_OS_WIN
        QSKIP("only Windows programs carry a version resource");
#endif
        QCOMPARE(Platform::GetProductVersion(), QStringLiteral(VQ7_PRODUCT_VERSION));
    }

    // Every system lists loopback; the connection dialog matches on the first octet as top byte.
    void adaptersHoldLoopback() {
        const QList<Platform::Ipv4Adapter> adapters = Platform::Ipv4Adapters();
        QVERIFY(adapters.contains(Platform::Ipv4Adapter{0x7F000001u, 0xFF000000u}));
    }
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
