// The device server's serial speed, rewritten over its UDP configuration port.

#include <QCoreApplication>

#include <memory>

#include "controller/TFlashWrRXCont.h"
#include "platform/Ticks.h"
#include "proto/XPortFrames.h"
#include "xport/TXPortUDP.h"

namespace {
constexpr int kBeforeWriteMs = 100;   // the device server is not ready for the write at once
constexpr int kAfterAckMs = 1000;     // it restarts with the new record once it has acknowledged
constexpr int kReopenCheckMs = 3000;  // the port must be ours again before the exchange counts as done
constexpr int kReopenStepMs = 10;
}  // namespace

int TFlashWrRXCont::SetXPortSpeed(int speedCode, const QString& address) {
    using namespace XPortFrames;
    auto udp = std::make_unique<TXPortUDP>(this, m_memo);
    udp->DumpSw = DumpSw;
    udp->SetAnswerTimeoutMs(UdpTimeoutMs);

    udp->SendCmd(address, kCmdQuery);
    const int ok = udp->WaitRecv(kReplyLen);
    if (ok) {
        // The record goes back as received, only the speed selector changed.
        udp->RecvBuf[kSelectorPos] = RewriteSelector(udp->RecvBuf[kSelectorPos], speedCode);
        Ticks::SleepMs(kBeforeWriteMs);
        udp->SendCmdData(address, kCmdWrite, kRecordLen, udp->RecvBuf + kHeadLen);
        if (udp->WaitRecv(kAckLen) && udp->RecvBuf[kCommandPos] == kCmdAck) {
            Ticks::SleepMs(kAfterAckMs);
            udp->UDPClose();
        }
    }
    udp->UDPClose();

    const quint32 start = Ticks::Now();
    while (!udp->UDPCheckOpen()) {
        QCoreApplication::processEvents();
        Ticks::SleepMs(kReopenStepMs);
        if (Ticks::Elapsed(start, Ticks::Now(), kReopenCheckMs))
            break;
    }
    return ok;
}

void TFlashWrRXCont::ChangeLinkSpeed(int speedCode) {
    // The tunnel must be closed while the device server's setup changes.
    CloseLink();
    SetXPortSpeed(speedCode, TCPIPPara.IPAddr);
}
