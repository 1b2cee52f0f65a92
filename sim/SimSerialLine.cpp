#include "SimSerialLine.h"

#include "SimTranscript.h"

namespace {
constexpr qint64 kNsPerMs = 1000000;
constexpr qint64 kBitsPerByte = 10;  // start bit, 8 data bits, stop bit
}  // namespace

SimSerialLine::SimSerialLine(SimTranscript& transcript, QObject* parent)
    : QObject(parent), m_transcript(transcript) {
    m_clock.start();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SimSerialLine::Pump);
}

void SimSerialLine::FromTcp(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return;
    Pending p;
    p.bytes = bytes;
    p.readyNs = m_clock.nsecsElapsed();
    Enqueue(kToDevice, std::move(p));
}

void SimSerialLine::Transmit(const QByteArray& bytes, int delayMs) {
    if (bytes.isEmpty())
        return;
    Pending p;
    p.bytes = bytes;
    // The device sends at its speed of this moment, even if it switches right after (the
    // acknowledgement of a new bit rate still goes out at the old one).
    p.senderBitRate = m_device ? m_device->UartBitRate() : m_bitRate;
    p.readyNs = m_clock.nsecsElapsed() + qint64(qMax(0, delayMs)) * kNsPerMs;
    Enqueue(kFromDevice, std::move(p));
}

void SimSerialLine::DropConnection() {
    if (m_drop)
        m_drop();
}

void SimSerialLine::Clear() {
    for (Direction& d : m_dirs) {
        d.queue.clear();
        d.lineFreeNs = 0;
    }
    m_timer.stop();
}

void SimSerialLine::Enqueue(Dir dir, Pending pending) {
    m_dirs[dir].queue.push_back(std::move(pending));
    Pump();
}

void SimSerialLine::Pump() {
    // A delivery can make the device answer at once; that answer is taken by the loop below.
    if (m_pumping) {
        m_pumpAgain = true;
        return;
    }
    m_pumping = true;
    qint64 now = 0;
    qint64 next = -1;
    do {
        m_pumpAgain = false;
        bool progressed = false;
        now = m_clock.nsecsElapsed();
        next = -1;
        for (Dir dir : {kToDevice, kFromDevice}) {
            const qint64 t = PumpDirection(dir, now, progressed);
            if (t >= 0 && (next < 0 || t < next))
                next = t;
        }
        if (progressed)
            m_pumpAgain = true;
    } while (m_pumpAgain);
    m_pumping = false;
    if (next < 0) {
        m_timer.stop();
        return;
    }
    m_timer.start(int((qMax<qint64>(0, next - now) + kNsPerMs - 1) / kNsPerMs));
}

qint64 SimSerialLine::PumpDirection(Dir dir, qint64 nowNs, bool& progressed) {
    Direction& d = m_dirs[dir];
    while (!d.queue.empty()) {
        Pending& p = d.queue.front();
        if (p.readyNs > nowNs)
            return p.readyNs;
        const int rate = dir == kToDevice ? m_bitRate : p.senderBitRate;
        const int remaining = int(p.bytes.size()) - p.offset;
        int due = remaining;
        if (m_realTime && rate > 0) {
            const qint64 byteNs = kBitsPerByte * 1000 * kNsPerMs / rate;
            const qint64 start = qMax(d.lineFreeNs, p.readyNs);
            due = int(qMin<qint64>(remaining, nowNs >= start ? (nowNs - start) / byteNs : 0));
            if (due == 0)
                return start + byteNs;
            d.lineFreeNs = start + due * byteNs;
        }
        // Copied out first: delivering may reach back into the line.
        const QByteArray bytes = p.bytes;  // shared, not copied
        const int from = p.offset;
        const int sender = p.senderBitRate;
        p.offset += due;
        if (p.offset >= p.bytes.size())
            d.queue.pop_front();
        progressed = true;
        Deliver(dir, bytes.mid(from, due), sender);
    }
    return -1;
}

void SimSerialLine::Deliver(Dir dir, const QByteArray& sent, int senderBitRate) {
    const int count = int(sent.size());
    if (dir == kFromDevice) {
        const bool garbled = senderBitRate != m_bitRate;
        QByteArray received = sent;
        if (garbled)
            for (char& c : received) c = char(Garble(quint8(c)));
        m_counters.bytesFromDevice += count;
        m_counters.wireTimeMs += count * ByteTimeMs(senderBitRate);
        m_transcript.AddChunk(SimTranscript::Kind::FromDevice, m_bitRate, senderBitRate, garbled, sent,
                              received);
        if (m_tcpSink)
            m_tcpSink(received);
        return;
    }

    m_counters.bytesToDevice += count;
    m_counters.wireTimeMs += count * ByteTimeMs(m_bitRate);
    if (!m_device) {
        m_transcript.AddChunk(SimTranscript::Kind::ToDevice, m_bitRate, 0, false, sent, QByteArray());
        return;
    }
    // Byte by byte: the device may change its speed in the middle of a chunk. The transcript gets
    // one entry per run of bytes that crossed under the same conditions.
    QByteArray runSent, runReceived;
    int runDeviceRate = 0;
    bool runGarbled = false;
    const auto flush = [&] {
        if (runSent.isEmpty())
            return;
        m_transcript.AddChunk(SimTranscript::Kind::ToDevice, m_bitRate, runDeviceRate, runGarbled, runSent,
                              runReceived);
        runSent.clear();
        runReceived.clear();
    };
    for (char c : sent) {
        const int deviceRate = m_device->UartBitRate();
        const bool garbled = deviceRate != m_bitRate;
        if (deviceRate != runDeviceRate || garbled != runGarbled)
            flush();
        runDeviceRate = deviceRate;
        runGarbled = garbled;
        const quint8 byte = garbled ? Garble(quint8(c)) : quint8(c);
        runSent += c;
        runReceived += char(byte);
        m_device->OnByte(byte, m_bitRate);
    }
    flush();
}

quint8 SimSerialLine::Garble(quint8 byte) {
    // xorshift32; the xor mask is never 0, so a garbled byte never equals the byte sent.
    m_noise ^= m_noise << 13;
    m_noise ^= m_noise >> 17;
    m_noise ^= m_noise << 5;
    return quint8(byte ^ quint8(1 + m_noise % 255));
}
