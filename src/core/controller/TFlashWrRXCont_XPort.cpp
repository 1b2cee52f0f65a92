// The device server's serial speed, rewritten over its UDP configuration port.

#include <QCoreApplication>

#include <memory>

#include "controller/TFlashWrRXCont.h"
#include "platform/Platform.h"
#include "platform/Ticks.h"
#include "proto/XPortFrames.h"
#include "xport/TXPortUDP.h"

namespace {
constexpr int kReopenStepMs = 10;
}  // namespace

void TFlashWrRXCont::ShortenPauses(int ms) {
    UdpOpenPauseMs = UdpWritePauseMs = UdpAckPauseMs = SyncPauseMs = BitRatePauseMs = ms;
}

int TFlashWrRXCont::SetXPortSpeed(int speedCode, const QString& address) {
    return SetXPortSelector(XPortFrames::SpeedSelector(speedCode), address);
}

int TFlashWrRXCont::SetXPortSelector(quint8 selector, const QString& address) {
    using namespace XPortFrames;
    auto udp = std::make_unique<TXPortUDP>(this, m_memo, m_xportEndpoint);
    udp->DumpSw = DumpSw;
    udp->SetAnswerTimeoutMs(UdpTimeoutMs);
    udp->SetOpenPauseMs(UdpOpenPauseMs);

    udp->SendCmd(address, kCmdQuery);
    const int ok = udp->WaitRecv(kReplyLen);
    if (ok) {
        // The record goes back as received, only the speed selector changed.
        udp->RecvBuf[kSelectorPos] = WithSelector(udp->RecvBuf[kSelectorPos], selector);
        Ticks::SleepMs(UdpWritePauseMs);
        udp->SendCmdData(address, kCmdWrite, kRecordLen, udp->RecvBuf + kHeadLen);
        // It restarts with the new record once it has acknowledged.
        if (udp->WaitRecv(kAckLen) && udp->RecvBuf[kCommandPos] == kCmdAck) {
            Ticks::SleepMs(UdpAckPauseMs);
            udp->UDPClose();
        }
    } else if (udp->IsOpen()) {
        // Where the system may hold back the answer, say so after the time-out line.
        const QString hint = Platform::UdpBlockedHint(Port());
        if (!hint.isEmpty())
            udp->AddLog(hint);
    }
    udp->UDPClose();

    const quint32 start = Ticks::Now();
    while (!udp->UDPCheckOpen()) {
        QCoreApplication::processEvents();
        Ticks::SleepMs(kReopenStepMs);
        if (Ticks::Elapsed(start, Ticks::Now(), quint32(qMax(0, UdpReopenMs))))
            break;
    }
    return ok;
}

int TFlashWrRXCont::ChangeLinkSpeed(int speedCode) {
    // The tunnel must be closed while the device server's setup changes.
    CloseLink();
    return SetXPortSpeed(speedCode, TCPIPPara.IPAddr);
}
