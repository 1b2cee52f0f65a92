#include "SimHarness.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QUdpSocket>

#ifdef Q_OS_LINUX
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include "TestController.h"
#include "proto/XPortFrames.h"

#ifdef Q_OS_LINUX
namespace {
// A port for this process's whole life. A port given back would be the next one another test
// process's probe takes, and the two would answer each other's tools; held, no probe takes it. The
// holder lets this process's simulators and tools share the port and, connected to a port that
// never sends, receives none of their datagrams.
quint16 HeldUdpPort(quint32 address) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(address);
    socklen_t len = sizeof at;
    const int on = 1;
    sockaddr_in quiet = at;
    quiet.sin_port = htons(9);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &len) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&quiet), sizeof quiet) != 0)
        qFatal("cannot hold a UDP port for the tests");
    return ntohs(at.sin_port);
}
}  // namespace
#endif

quint16 TestUdpPort() {
    // One configuration port per test process, so test programs can run side by side.
    static const quint16 port = [] {
        const QHostAddress address(QString::fromLatin1(kSimAddress));
#ifdef Q_OS_LINUX
        const quint16 p = HeldUdpPort(address.toIPv4Address());
#else
        QUdpSocket probe;
        probe.bind(address, 0, QUdpSocket::DontShareAddress);
        const quint16 p = probe.localPort();
#endif
        XPortFrames::SetPort(p);
        return p;
    }();
    return port;
}

quint16 RefusingTcpPort() {
    static const quint16 port = [] {
        auto* holder = new QTcpSocket(QCoreApplication::instance());  // held to the end
        holder->bind(QHostAddress(QString::fromLatin1(kSimAddress)), 0, QAbstractSocket::DontShareAddress);
        return holder->localPort();
    }();
    return port;
}

JournalRecord CutOffRecord(SimHarness& sim, const QString& imageName, quint16 imageCrc) {
    JournalRecord r;
    r.time = QDateTime::currentDateTime();
    r.host = QString::fromLatin1(kSimAddress);
    r.port = sim.Port();
    r.run = QStringLiteral("earlier-run");
    r.stage = QLatin1String(kJournalWrite);
    r.model = QStringLiteral("VQ7X-N417");
    r.romBefore = QStringLiteral("0.98.0000");
    r.speedCode = kSpeed38400;
    r.imageCrc = imageCrc;
    r.imageSize = 0x40000;
    r.imageName = imageName;
    return r;
}

tagTCPIPPara SimPara(quint16 port) {
    tagTCPIPPara para;
    para.IPMode = 0;
    para.CPortNum = port;
    para.IPAddr = QString::fromLatin1(kSimAddress);
    return para;
}

SimOptions TestSimOptions() {
    SimOptions o;
    o.server.address = QHostAddress(QString::fromLatin1(kSimAddress));
    o.server.port = 0;
    o.server.udpPort = TestUdpPort();
    // As short as the tests' pause after the acknowledgement, which stands for the reset.
    o.xport.resetDelayMs = kTestPauseMs;
    return o;
}

SimOptions SlowWriterOptions(const QString& address, quint16 port) {
    SimOptions o = TestSimOptions();
    o.server.address = QHostAddress(address);
    o.server.port = port;
    o.boot.realTime = true;
    o.boot.pageProgramMs = 5;
    return o;
}

SimServerOptions TunnelHarness::TunnelOptions() {
    SimServerOptions o = TestSimOptions().server;
    o.udpPort = 0;
    return o;
}

TunnelHarness::TunnelHarness(int deviceBitRate, const SimServerOptions& options)
    : m_server(options, SimXPortOptions{}), m_device(deviceBitRate) {
    m_device.SetOutput(&m_server.Line());
    m_server.SetDevice(&m_device);
}

void FillOldFirmware(SimFlash& flash) {
    QByteArray& data = flash.Data();
    for (qsizetype i = 0; i < data.size(); ++i) data[i] = char(i * 7 + 3);
}

QByteArray Updated(const QByteArray& flash) {
    return flash.left(flash.size() - kKeptTop);
}
