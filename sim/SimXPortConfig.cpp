/*
 * Simulates the device server's UDP configuration port. Command-line options choose faults: no
 * answer to the query, a missing or wrong acknowledgement of a write, and device-information
 * datagrams sent after set delays. Impl holds the configuration record. Each incoming datagram is
 * first reported through DatagramReceived. A query is then answered with the record, while a write
 * replaces the record, is acknowledged, and passes its speed selector to the applyWrite callback.
 * The sender of the last query or write becomes the destination for device information.
 */
#include "SimXPortConfig.h"

#include <QCommandLineParser>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include "SimFrames.h"
#include "proto/XPortFrames.h"

namespace {
using namespace XPortFrames;

const QString kOptNoAnswer = QStringLiteral("xport-no-answer");
const QString kOptNoAck = QStringLiteral("xport-no-ack");
const QString kOptWrongAck = QStringLiteral("xport-wrong-ack");
const QString kOptDevInfoAt = QStringLiteral("xport-devinfo-at");
const QString kOptDevInfoAfterQuery = QStringLiteral("xport-devinfo-after-query");
const QString kOptResetDelay = QStringLiteral("xport-reset-delay");

// Acknowledgement code sent by the wrong-acknowledgement fault.
constexpr quint8 kWrongAck = 0xFA;
constexpr int kDefaultSelector = 0x1;  // 19200 bit/s
// The record's byte 17 keeps these high bits whatever the speed; the tool must not touch them.
constexpr quint8 kSelectorHighBits = 0x40;

// A fixed record whose bytes all differ from their neighbours, so any byte the tool changes or
// shifts shows.
QByteArray InitialRecord(int selector) {
    QByteArray record(kRecordLen, '\0');
    // Each byte is derived from its index; the selector byte is overwritten afterwards.
    for (int i = 0; i < kRecordLen; ++i) record[i] = char(quint8(i * 37 + 11) ^ 0x5A);
    // Only the selector's low four bits are used, so selector 0x1 gives the byte 0x41.
    record[kRecordSelectorPos] = char(kSelectorHighBits | (selector & 0x0F));
    return record;
}

// What the unit says about itself: ID "V7", firmware 6.5, a locally administered MAC address whose
// last byte follows its IPv4 address (01 on 127.0.0.2, the first unit), so that units tell apart.
QByteArray DevInfoDatagram(const QHostAddress& own) {
    // The payload starts all zero; only the bytes set below differ.
    QByteArray d = Request(kCmdDevInfo, QByteArray(kDevInfoLen - kHeadLen, '\0'));
    d[6] = char(0x50);
    d[7] = char(6);
    d[8] = 'V';
    d[9] = '7';
    QByteArray mac = QByteArray::fromHex("025651370001");
    bool v4 = false;
    const quint32 address = own.toIPv4Address(&v4);
    if (v4)
        mac[5] = char((address - 1) & 0xFF);
    d.replace(24, mac.size(), mac);
    return d;
}
}  // namespace

void SimXPortOptions::AddOptions(QCommandLineParser& parser) {
    parser.addOption({kOptNoAnswer, QStringLiteral("The configuration query gets no answer.")});
    parser.addOption({kOptNoAck, QStringLiteral("The configuration write gets no acknowledgement.")});
    parser.addOption({kOptWrongAck, QStringLiteral("The configuration write is acknowledged with 0xFA.")});
    parser.addOption({kOptDevInfoAt,
                      QStringLiteral("Send device information this many ms after a write (comma-separated)."),
                      QStringLiteral("ms,...")});
    parser.addOption({kOptDevInfoAfterQuery, QStringLiteral("Device information also after every query.")});
    parser.addOption({kOptResetDelay,
                      QStringLiteral("After a write, no TCP connection for this many ms (default 300)."),
                      QStringLiteral("ms"), QStringLiteral("300")});
}

SimXPortOptions SimXPortOptions::FromParser(const QCommandLineParser& parser) {
    SimXPortOptions o;
    o.noAnswer = parser.isSet(kOptNoAnswer);
    o.noAck = parser.isSet(kOptNoAck);
    o.wrongAck = parser.isSet(kOptWrongAck);
    o.devInfoAfterQuery = parser.isSet(kOptDevInfoAfterQuery);
    if (parser.isSet(kOptDevInfoAt)) {
        // Empty items are skipped, so "100,,250" gives 100 and 250; an item that is not a number
        // becomes 0 ms.
        const QStringList values = parser.value(kOptDevInfoAt).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString& v : values) o.devInfoAtMs << v.trimmed().toInt();
    }
    // isSet is false when only the option's default applies, so without the option the struct's
    // own 300 stays; a non-numeric value gives 0.
    if (parser.isSet(kOptResetDelay))
        o.resetDelayMs = parser.value(kOptResetDelay).toInt();
    return o;
}

struct SimXPortConfig::Impl {
    SimXPortConfig* q = nullptr;
    SimXPortOptions options;
    std::function<void(int)> applyWrite;
    QUdpSocket* socket = nullptr;
    QByteArray record = InitialRecord(kDefaultSelector);
    QHostAddress peer;  // the last host that queried or wrote: device information goes there
    quint16 peerPort = 0;

    void Reply(const QByteArray& datagram, const QHostAddress& to, quint16 port) {
        socket->writeDatagram(datagram, to, port);
    }

    void ScheduleDevInfo() {
        // One datagram is sent per listed delay, each counted from this call; an empty list sends
        // none.
        for (int ms : std::as_const(options.devInfoAtMs)) {
            // The peer is copied when the datagram is scheduled, so a later query from another
            // host does not redirect it. With q as the context, pending sends are dropped when the
            // SimXPortConfig is destroyed.
            QTimer::singleShot(ms, q, [this, to = peer, port = peerPort] {
                // The local address is read when the datagram is sent, not when it is scheduled.
                Reply(DevInfoDatagram(socket->localAddress()), to, port);
            });
        }
    }

    void Handle(const QNetworkDatagram& in) {
        const QByteArray data = in.data();
        // This is emitted before any check, so tests also see datagrams that are then ignored.
        emit q->DatagramReceived(data, in.senderAddress(), quint16(in.senderPort()));
        // Datagrams shorter than the header, or whose bytes before the command are not all zero,
        // are ignored.
        if (data.size() < kHeadLen || !data.startsWith(QByteArray(kCommandPos, '\0')))
            return;
        const QHostAddress from = in.senderAddress();
        const quint16 fromPort = quint16(in.senderPort());
        const quint8 command = quint8(data.at(kCommandPos));
        if (command == kCmdQuery) {
            peer = from;
            peerPort = fromPort;
            if (!options.noAnswer)
                Reply(Request(SimFrames::kCmdReply, record), from, fromPort);
            if (options.devInfoAfterQuery)
                ScheduleDevInfo();
        } else if (command == kCmdWrite && data.size() >= kReplyLen) {
            peer = from;
            peerPort = fromPort;
            // The new record replaces the old one whole, including the selector byte's high bits.
            record = data.mid(kHeadLen, kRecordLen);
            if (!options.noAck)
                Reply(Request(options.wrongAck ? kWrongAck : kCmdAck), from, fromPort);
            // Device information is scheduled after every accepted write, even when the
            // acknowledgement is suppressed.
            ScheduleDevInfo();
            // Like the real unit: it restarts with the new record once it has answered.
            if (applyWrite)
                applyWrite(quint8(record.at(kRecordSelectorPos)) & 0x0F);
        }
    }
};

SimXPortConfig::SimXPortConfig(const SimXPortOptions& options, std::function<void(int selector)> applyWrite,
                               QObject* parent)
    : QObject(parent), d(std::make_shared<Impl>()) {
    d->q = this;
    d->options = options;
    d->applyWrite = std::move(applyWrite);
    d->socket = new QUdpSocket(this);
    connect(d->socket, &QUdpSocket::readyRead, this, [this] {
        // Drains every pending datagram in one readyRead and stops at the first invalid one.
        while (d->socket->hasPendingDatagrams()) {
            const QNetworkDatagram in = d->socket->receiveDatagram();
            if (!in.isValid())
                break;
            d->Handle(in);
        }
    });
}

bool SimXPortConfig::Start(const QHostAddress& address, quint16 port) {
    // Shared, so that the tool can bind the same port on all addresses of this machine.
    return d->socket->bind(address, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
}

void SimXPortConfig::SetSelector(int selector) {
    // Keeps the byte's high nibble and replaces the low one: 0x41 with selector 3 becomes 0x43,
    // and any bits of selector above the low four are dropped.
    d->record[kRecordSelectorPos] =
        char((quint8(d->record.at(kRecordSelectorPos)) & 0xF0) | (selector & 0x0F));
}

int SimXPortConfig::Selector() const {
    // Only the low nibble is the selector, so the high bits set by InitialRecord or by a write
    // never show here.
    return quint8(d->record.at(kRecordSelectorPos)) & 0x0F;
}

QByteArray SimXPortConfig::Record() const {
    return d->record;
}
