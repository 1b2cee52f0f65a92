#include "SimHarness.h"

#include <QUdpSocket>

#include "TestController.h"
#include "proto/XPortFrames.h"

quint16 TestUdpPort() {
    // One configuration port per test process, so test programs can run side by side.
    static const quint16 port = [] {
        QUdpSocket probe;
        probe.bind(QHostAddress(QString::fromLatin1(kSimAddress)), 0, QUdpSocket::DontShareAddress);
        const quint16 p = probe.localPort();
        XPortFrames::SetPort(p);
        return p;
    }();
    return port;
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
