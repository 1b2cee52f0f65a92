#include "SimSerialLine.h"

#include "SimTranscript.h"

#include <algorithm>

namespace {
constexpr qint64 kNsPerMs = 1000000;
constexpr qint64 kBitsPerByte = 10;        // start bit, 8 data bits, stop bit
constexpr qint64 kBatchNs = 2 * kNsPerMs;  // real-time mode: longest wait for a chunk's next bytes
}  // namespace

SimSerialLine::SimSerialLine(SimTranscript& transcript, QObject* parent)
    : QObject(parent), m_transcript(transcript), m_wake([this] { Pump(); }, this) {}

SimSerialLine::~SimSerialLine() = default;

void SimSerialLine::FromTcp(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return;
    Pending p;
    p.bytes = bytes;
    p.readyNs = NowNs();
    if (m_idleSinceNs >= 0) {
        const double gapMs = double(p.readyNs - m_idleSinceNs) / kNsPerMs;
        if (gapMs < kLongGapMs)
            m_counters.turnaround.Add(gapMs);
        m_idleSinceNs = -1;
    }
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
    // An answer to a byte being delivered starts from that byte's stop bit (real-time mode).
    const qint64 from = m_byteEndNs >= 0 ? m_byteEndNs : NowNs();
    p.readyNs = from + qint64(qMax(0, delayMs)) * kNsPerMs;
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
    m_idleSinceNs = -1;
    m_wake.Stop();
}

void SimSerialLine::AddCutAtByte(qint64 byte, std::function<void()> cut) {
    if (byte >= 0 && cut)
        m_cuts.push_back({byte, std::move(cut)});
}

bool SimSerialLine::CutDue() const {
    return std::any_of(m_cuts.begin(), m_cuts.end(),
                       [this](const Cut& c) { return c.atByte == m_counters.bytesToDevice; });
}

void SimSerialLine::RunDueCuts() {
    // Taken out of the list first: a cut reaches back into the line.
    const auto due = std::stable_partition(
        m_cuts.begin(), m_cuts.end(), [this](const Cut& c) { return c.atByte != m_counters.bytesToDevice; });
    std::vector<Cut> now(std::make_move_iterator(due), std::make_move_iterator(m_cuts.end()));
    m_cuts.erase(due, m_cuts.end());
    for (const Cut& c : now) c.run();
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
        now = NowNs();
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
        m_wake.Stop();
        return;
    }
    m_wake.WakeAt(next);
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
        qint64 byteNs = 0;
        qint64 firstEndNs = -1;
        if (m_realTime && rate > 0) {
            // Deadlines are absolute: each byte ends a whole number of byte times after the line
            // became free, however late this wake-up came.
            byteNs = kBitsPerByte * 1000 * kNsPerMs / rate;
            const qint64 start = qMax(d.lineFreeNs, p.readyNs);
            due = int(qMin<qint64>(remaining, nowNs >= start ? (nowNs - start) / byteNs : 0));
            // Bytes in the middle of a chunk go in batches of about kBatchNs: the device times its
            // answers from each byte's own stop bit, so only the end of a chunk needs a wake-up of
            // its own, and a byte-by-byte wake-up would cost more than the line it models.
            const int batch = int(qMin<qint64>(remaining, qMax<qint64>(1, kBatchNs / byteNs)));
            if (due < batch)
                return start + batch * byteNs;
            d.lineFreeNs = start + due * byteNs;
            firstEndNs = start + byteNs;
        }
        // Copied out first: delivering may reach back into the line.
        const QByteArray bytes = p.bytes;  // shared, not copied
        const int from = p.offset;
        const int sender = p.senderBitRate;
        p.offset += due;
        const bool chunkDone = p.offset >= p.bytes.size();
        if (chunkDone)
            d.queue.pop_front();
        progressed = true;
        Deliver(dir, bytes.mid(from, due), sender, firstEndNs, byteNs);
        if (dir == kFromDevice && chunkDone && firstEndNs >= 0) {
            // Handed over, not just due: writing to the client's socket takes its time too.
            const qint64 handedNs = NowNs();
            m_counters.answerLate.Add(double(handedNs - d.lineFreeNs) / kNsPerMs);
            if (d.queue.empty() && m_dirs[kToDevice].queue.empty())
                m_idleSinceNs = handedNs;
        }
    }
    return -1;
}

void SimSerialLine::Deliver(Dir dir, const QByteArray& sent, int senderBitRate, qint64 firstEndNs,
                            qint64 byteNs) {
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

    if (!m_device) {
        m_counters.bytesToDevice += count;
        m_counters.wireTimeMs += count * ByteTimeMs(m_bitRate);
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
    qint64 byteEnd = firstEndNs;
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
        m_byteEndNs = byteEnd;
        m_device->OnByte(byte, m_bitRate);
        m_byteEndNs = -1;
        // Counted byte by byte: a cut ends the chunk here.
        ++m_counters.bytesToDevice;
        m_counters.wireTimeMs += ByteTimeMs(m_bitRate);
        if (CutDue()) {
            flush();
            RunDueCuts();
            return;
        }
        if (byteEnd >= 0)
            byteEnd += byteNs;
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
