#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QTextStream>
#include <QUdpSocket>

#include "platform/Platform.h"

namespace {
// Set in a copy of this program started to hold a UDP port on loopback until its input ends.
constexpr char kChildHoldsUdp[] = "VQ7_PLATFORM_HOLD_UDP";

int RunChild() {
    QUdpSocket socket;
    QTextStream out(stdout);
    out << (socket.bind(QHostAddress::LocalHost, 0) ? socket.localPort() : 0) << Qt::endl;
    QTextStream(stdin).readLine();
    return 0;
}
}  // namespace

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

    // Whatever program has a UDP port is named, as a refusal of the configuration port names it.
    void udpPortOwner() {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildHoldsUdp), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForReadyRead(10000));
        const quint16 port = quint16(child.readLine().trimmed().toUInt());
        QVERIFY(port != 0);
        const QString owner = Platform::UdpPortOwner(port);
        const qint64 pid = child.processId();
        child.write("end\n");
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(owner, QStringLiteral("%1, PID %2")
                            .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName())
                            .arg(pid));
        QCOMPARE(Platform::UdpPortOwner(port), QString());
    }
};

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kChildHoldsUdp))
        return RunChild();
    TestPlatform test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_platform.moc"
