#pragma once

// The simulator in-process, for tests: everything on 127.0.0.2, the TCP tunnel on a free port.
//
//   SimHarness sim;                         // the whole simulator: device server + R/W
//   QVERIFY2(sim.Start(), qPrintable(sim.ErrorString()));
//   TestController t;
//   t.cont.TCPIPPara = sim.Para();
//   QVERIFY(t.cont.OpenLink());
//
// TunnelHarness puts a ScriptedDevice behind the device server instead of the R/W and opens no
// UDP port; the tunnel and link tests use it.

#include "ScriptedDevice.h"
#include "SimSystem.h"
#include "SimXPortConfig.h"
#include "Types.h"
#include "journal/UpdateJournal.h"

inline constexpr char kSimAddress[] = "127.0.0.2";

// The tool's connection record for a tunnel on 127.0.0.2:`port`.
tagTCPIPPara SimPara(quint16 port);

// The simulator's options as tests start from them: 127.0.0.2, TCP port 0 (any free one), this
// test process's own UDP configuration port (TestUdpPort), and a reset after a configuration write
// as short as the tests' pauses.
SimOptions TestSimOptions();

// As TestSimOptions, at `address` and TCP `port`, with a boot program whose page writes take real
// time (a few ms each): a run can be caught in the middle of its writing.
SimOptions SlowWriterOptions(const QString& address, quint16 port);

// A free UDP port chosen once per test process; the tool is switched to it as well, so test
// programs can run side by side without hearing each other's device servers.
quint16 TestUdpPort();

// A TCP port on the simulator's address where a connection is refused, for the test process's
// whole life: bound and never listening, so no simulator of another test process takes it
// meanwhile. Call it from the main thread.
quint16 RefusingTcpPort();

// For test functions that put a stand-in device server's UDP configuration port beside the tool's
// in this one process: Windows gives the tool that port alone, so there they are skipped (the
// update across two hosts under Wine covers the path).
#ifdef Q_OS_WIN
#define SKIP_WHERE_UDP_PORT_IS_EXCLUSIVE() \
    QSKIP("the tool holds its UDP configuration port alone here; no device server beside it")
#else
#define SKIP_WHERE_UDP_PORT_IS_EXCLUSIVE() (void)0
#endif

// The R/W's own code at the top of the user area, which an update leaves alone.
inline constexpr int kKeptTop = 16 * 1024;
// The R/W's old firmware: every byte programmed, so an erase has work to do.
void FillOldFirmware(SimFlash& flash);
// The part of a flash (or image) an update writes: everything below the kept top.
QByteArray Updated(const QByteArray& flash);

class SimHarness {
  public:
    explicit SimHarness(const SimOptions& options = TestSimOptions()) : m_sim(options) {}
    bool Start() { return m_sim.Start(); }
    QString ErrorString() const { return m_sim.ErrorString(); }

    quint16 Port() { return m_sim.Server().Port(); }
    tagTCPIPPara Para() { return SimPara(Port()); }

    SimSystem& System() { return m_sim; }
    SimDeviceServer& Server() { return m_sim.Server(); }
    SimSerialLine& Line() { return m_sim.Server().Line(); }
    SimTranscript& Transcript() { return m_sim.Server().Transcript(); }
    SimXPortConfig* XPort() { return m_sim.Server().XPort(); }
    SimRw& Rw() { return m_sim.Rw(); }
    SimFlash& Flash() { return m_sim.Rw().Flash(); }

  private:
    SimSystem m_sim;
};

class TunnelHarness {
  public:
    // `options.udpPort` is 0 unless a test sets it.
    explicit TunnelHarness(int deviceBitRate = 19200, const SimServerOptions& options = TunnelOptions());
    static SimServerOptions TunnelOptions();

    bool Start() { return m_server.Start(); }
    QString ErrorString() const { return m_server.ErrorString(); }

    quint16 Port() const { return m_server.Port(); }
    tagTCPIPPara Para() const { return SimPara(Port()); }

    SimDeviceServer& Server() { return m_server; }
    SimSerialLine& Line() { return m_server.Line(); }
    SimTranscript& Transcript() { return m_server.Transcript(); }
    ScriptedDevice& Device() { return m_device; }

  private:
    SimDeviceServer m_server;
    ScriptedDevice m_device;
};

// What this PC's journal would hold after an update to `sim` was cut off while writing `imageName`.
JournalRecord CutOffRecord(SimHarness& sim, const QString& imageName, quint16 imageCrc);
