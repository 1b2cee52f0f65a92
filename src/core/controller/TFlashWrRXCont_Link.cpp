// The TCP link to the device server's tunnel: connect, send, the receive ring and its waits.

#include <QCoreApplication>
#include <QHostAddress>
#include <QMetaObject>
#include <QTcpSocket>

#include "controller/TFlashWrRXCont.h"
#include "platform/Platform.h"
#include "platform/Ticks.h"
#include "proto/BootFrame.h"
#include "proto/HexText.h"

namespace {
constexpr int kPollStepMs = 10;         // longest idle step of every wait
constexpr int kMaxBytesPerRead = 1024;  // bytes taken by one read event
constexpr int kMaxStaleBytes = 65536;   // most bytes thrown away before one request
}  // namespace

int TFlashWrRXCont::IsLinkOpen() const {
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void TFlashWrRXCont::WatchStart() {
    m_watchStart = Ticks::Now();
}

int TFlashWrRXCont::WatchElapsed(quint32 ms) {
    return Ticks::Elapsed(m_watchStart, Ticks::Now(), ms);
}

void TFlashWrRXCont::PumpWait(int maxMs) {
    m_ui->WaitStep();
    m_wait->WaitForEvents(maxMs);
}

bool TFlashWrRXCont::PollUntil(int timeoutMs, const std::function<bool()>& ready) {
    do {
        PumpWait(kPollStepMs);
        if (ready())
            return true;
    } while (!WatchElapsed(quint32(qMax(0, timeoutMs))));
    return false;
}

int TFlashWrRXCont::WaitLinkState(int wantOpen) {
    QCoreApplication::processEvents();
    if (bool(IsLinkOpen()) == bool(wantOpen))
        return 1;
    SetStatus(QStringLiteral("ソケット処理中..."));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    WatchStart();
    // A connect that has failed (refused, unreachable) will not succeed by waiting: it ends the
    // wait at once, with the result the time-out would have given.
    const auto connectOver = [&] {
        return wantOpen && m_socket->state() == QAbstractSocket::UnconnectedState;
    };
    PollUntil(SocketTimeout, [&] { return bool(IsLinkOpen()) == bool(wantOpen) || connectOver(); });
    return bool(IsLinkOpen()) == bool(wantOpen);
}

void TFlashWrRXCont::CloseLink() {
    if (!IsLinkOpen())
        return;
    // At once, bytes not yet sent included: no connection may outlive the close while the device
    // server's set-up changes.
    m_socket->abort();
    WaitLinkState(0);
}

int TFlashWrRXCont::OpenLink() {
    Rx.Reset();
    CloseLink();
    // A connect still pending from an earlier attempt would otherwise keep the socket busy.
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    // Dotted-decimal only: no name lookup (an invalid text fails like an unreachable address).
    m_socket->connectToHost(QHostAddress(TCPIPPara.IPAddr), quint16(TCPIPPara.CPortNum));
    return WaitLinkState(1);
}

void TFlashWrRXCont::DropStaleBytes() {
    Rx.Reset();
    if (!IsLinkOpen())
        return;
    // Nothing that came before the request can be its answer. The tail of an earlier answer may
    // not have reached the ring yet: on Windows a read notification is re-armed only when the
    // event loop runs again, and may then come late, so bytes that landed during a plain sleep
    // would be taken for the answer.
    QByteArray stale = m_socket->readAll();
    stale += Platform::TakeReceivedBytes(m_socket->socketDescriptor(), kMaxStaleBytes);
    if (DispRecInfo && !stale.isEmpty())
        AddLog(QStringLiteral("RX: ") + HexBytes(stale), 0);
}

int TFlashWrRXCont::SendData(const quint8* bytes, int count) {
    DropStaleBytes();
    return Transmit(bytes, count);
}

int TFlashWrRXCont::Transmit(const quint8* bytes, int count) {
    if (!IsLinkOpen())
        return 0;
    const qint64 sent = m_socket->write(reinterpret_cast<const char*>(bytes), count);
    m_socket->flush();
    if (DispTxInfo)
        AddLog(QStringLiteral("TX: ") + HexBytes(bytes, count), 0);
    return sent < 0 ? 0 : int(sent);
}

void TFlashWrRXCont::ClientSocket1Connect() {
    // Every exchange is one small frame and one answer: never hold a frame back waiting for an
    // acknowledgement. (The option only takes effect on a connected socket.)
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

void TFlashWrRXCont::ClientSocket1Disconnect() {}

void TFlashWrRXCont::ClientSocket1Read() {
    m_readQueued = false;
    const qint64 pending = m_socket->bytesAvailable();
    QByteArray chunk;
    if (pending > 0)
        chunk = m_socket->read(qMin<qint64>(pending, kMaxBytesPerRead));
    Rx.Write(reinterpret_cast<const quint8*>(chunk.constData()), int(chunk.size()));
    if (DispRecInfo)
        AddLog(QStringLiteral("RX: ") + HexBytes(chunk), 0);
    // The socket signals new data only once; what is left over comes in further read events.
    if (m_socket->bytesAvailable() > 0 && !m_readQueued) {
        m_readQueued = true;
        QMetaObject::invokeMethod(this, &TFlashWrRXCont::ClientSocket1Read, Qt::QueuedConnection);
    }
    m_wait->Wake();
}

void TFlashWrRXCont::ClientSocket1Error() {
    // A peer that closes the link is an ordinary disconnect, not an error of ours.
    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError)
        return;
    AddLog(QStringLiteral("ClientSocket Error : ") + QString::number(int(m_socket->error())), 0);
}

int TFlashWrRXCont::RxCount() const {
    return Rx.Count();
}

quint8 TFlashWrRXCont::RxByte() {
    return Rx.Take();
}

void TFlashWrRXCont::RxFlush() {
    Rx.Flush();
}

int TFlashWrRXCont::WaitRxCount(int timeoutMs, int n) {
    WatchStart();
    return PollUntil(timeoutMs, [&] { return RxCount() >= n; });
}

int TFlashWrRXCont::WaitRxByte(quint8 expected, int timeoutMs) {
    WatchStart();
    if (!PollUntil(timeoutMs, [&] { return RxCount() >= 1; }))
        return 0;
    if (RxByte() == expected)
        return 1;
    // Anything else is an error answer; its code follows.
    if (PollUntil(timeoutMs, [&] { return RxCount() >= 1; }))
        AddLog(QStringLiteral("エラーコード: ") + Hex2(RxByte()), 0);
    return 0;
}

int TFlashWrRXCont::WaitRxFrame(quint8 firstByte, int timeoutMs, int& outLen, quint8* buf) {
    WatchStart();
    if (!PollUntil(timeoutMs, [&] { return RxCount() >= 2; }))
        return 0;
    if (Rx.Peek(0) != firstByte)
        return 0;
    const int len = BootFrame::kShortHeader + Rx.Peek(1) + 1;
    if (!PollUntil(timeoutMs, [&] { return RxCount() >= len; }))
        return 0;
    outLen = len;
    for (int i = 0; i < len; ++i) buf[i] = RxByte();
    return BootSum(buf, len - 1) == buf[len - 1];
}

int TFlashWrRXCont::WaitRxLongFrame(quint8 firstByte, int timeoutMs, int& outLen) {
    WatchStart();
    if (!PollUntil(timeoutMs, [&] { return RxCount() >= BootFrame::kLongHeader; }))
        return 0;
    if (Rx.Peek(0) != firstByte)
        return 0;
    const quint32 size = quint32(Rx.Peek(1)) << 24 | quint32(Rx.Peek(2)) << 16 | quint32(Rx.Peek(3)) << 8 |
                         quint32(Rx.Peek(4));
    // RespBuf holds the header, the data and the checksum; anything larger is refused unread.
    if (size > quint32(kRespBufSize - BootFrame::kLongHeader - 1))
        return 0;
    const int len = BootFrame::kLongHeader + int(size) + 1;
    if (!PollUntil(timeoutMs, [&] { return RxCount() >= len; }))
        return 0;
    outLen = len;
    for (int i = 0; i < len; ++i) RespBuf[i] = RxByte();
    return BootSum(RespBuf, len - 1) == RespBuf[len - 1];
}

namespace {
constexpr int kSyncAnswerMs = 1000;  // the answer to 0x55
}  // namespace

int TFlashWrRXCont::SyncZeroEcho() {
    constexpr int kAttempts = 30;
    constexpr int kAttemptMs = 50;
    Ticks::SleepMs(SyncPauseMs);
    // Stale bytes go once, before the first 0x00: an echo may come after the next 0x00 has gone
    // out (late read notifications), and it answers that one as well as any.
    DropStaleBytes();
    const quint8 zero = 0x00;
    for (int i = 0; i < kAttempts; ++i) {
        Transmit(&zero, 1);
        // Up to 50 ms for the echo; an echo that comes sooner ends the pause.
        const quint32 start = Ticks::Now();
        while (RxCount() < 1 && !Ticks::Elapsed(start, Ticks::Now(), kAttemptMs))
            PumpWait(int(kAttemptMs - quint32(Ticks::Now() - start)));
        QCoreApplication::processEvents();
        if (RxCount() >= 1)
            break;
    }
    if (RxCount() < 1)
        Ticks::SleepMs(SyncPauseMs);
    return RxCount() >= 1 && Rx.Peek(0) == 0x00;
}

int TFlashWrRXCont::SyncBitRate() {
    if (!SyncZeroEcho())
        return 0;
    RxFlush();
    const quint8 sync = 0x55;
    SendData(&sync, 1);
    // The echo of a repeated 0x00 may still be on its way: it comes before the answer and is
    // passed over (the answer is 0xE6 or 0xFF, never 0x00).
    const quint32 start = Ticks::Now();
    for (;;) {
        const int left = kSyncAnswerMs - int(Ticks::Now() - start);
        if (left <= 0 || !WaitRxCount(left, 1))
            return 0;
        const quint8 answer = RxByte();
        if (answer != 0x00)
            return answer == 0xE6;
    }
}
