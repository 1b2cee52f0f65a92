#pragma once

#include <QByteArray>
#include <QObject>

#include <deque>
#include <functional>
#include <vector>

#include "SimLineCounters.h"
#include "SimUart.h"
#include "SimWakeTimer.h"

class SimTranscript;

// The serial line between the device server and the device behind it.
//
// Bytes from the TCP client go to the device at the device server's speed; the device's answers
// come back at the device's UART speed. While the two speeds differ every byte is garbled, in
// both directions: it arrives as some other byte (a seeded pseudo-random replacement, so a run can
// be repeated). Bytes never overtake each other on one direction of the line.
//
// Real-time mode lets bytes cross no faster than bit rate / 10 per second each way; otherwise they
// cross at once (an answer delay the device asks for still applies).
class SimSerialLine : public QObject, public SimUartOutput {
    Q_OBJECT
  public:
    explicit SimSerialLine(SimTranscript& transcript, QObject* parent = nullptr);
    ~SimSerialLine() override;

    void SetDevice(SimUartDevice* device) { m_device = device; }
    SimUartDevice* Device() const { return m_device; }
    // The device server's side of the line.
    void SetBitRate(int bitRate) { m_bitRate = bitRate; }
    int BitRate() const { return m_bitRate; }
    void SetRealTime(bool realTime) { m_realTime = realTime; }

    // Where the device's bytes end up (the TCP client) and who drops the connection.
    void SetTcpSink(std::function<void(const QByteArray&)> sink) { m_tcpSink = std::move(sink); }
    void SetDropHandler(std::function<void()> drop) { m_drop = std::move(drop); }

    // Bytes from the TCP client, toward the device.
    void FromTcp(const QByteArray& bytes);
    // The device server resets: whatever is still on the line is lost.
    void Clear();
    // Runs `cut` once, right after the device has received its `byte`-th byte (counted from 1 over
    // the line's life); the rest of that chunk is not delivered. A negative `byte` sets nothing.
    // Counting bytes, not time, makes a cut land at the same point of the same exchange every time.
    void AddCutAtByte(qint64 byte, std::function<void()> cut);

    // SimUartOutput: the device's side.
    void Transmit(const QByteArray& bytes, int delayMs = 0) override;
    void DropConnection() override;
    void AddDeviceTimeMs(double ms) override { m_counters.deviceTimeMs += ms; }

    using Counters = SimLineCounters;
    static constexpr double kLongGapMs = SimLineCounters::kLongGapMs;
    const Counters& GetCounters() const { return m_counters; }

    // Serial time of one byte (start bit, 8 data bits, stop bit) at `bitRate`.
    static double ByteTimeMs(int bitRate) { return bitRate > 0 ? 10000.0 / bitRate : 0.0; }

  private:
    enum Dir { kToDevice = 0, kFromDevice = 1 };
    struct Pending {
        QByteArray bytes;
        int offset = 0;         // bytes already delivered
        int senderBitRate = 0;  // the device's speed when it transmitted (answers only)
        qint64 readyNs = 0;     // not before this (answer delay)
    };
    struct Direction {
        std::deque<Pending> queue;
        qint64 lineFreeNs = 0;  // real-time mode: the last byte's stop bit ends here
    };

    void Enqueue(Dir dir, Pending pending);
    void Pump();
    // Delivers what is due on one direction; returns the time of the next due byte, or -1.
    qint64 PumpDirection(Dir dir, qint64 nowNs, bool& progressed);
    // `senderBitRate`: the device's speed for answers (bytes toward the device go at BitRate()).
    // `firstEndNs`/`byteNs`: real-time mode, when the first byte's stop bit ends and the time of one
    // byte; -1 otherwise.
    void Deliver(Dir dir, const QByteArray& sent, int senderBitRate, qint64 firstEndNs = -1,
                 qint64 byteNs = 0);
    quint8 Garble(quint8 byte);
    // Whether a cut is due at the device's byte count now; running it removes it.
    bool CutDue() const;
    void RunDueCuts();
    qint64 NowNs() const { return m_wake.NowNs(); }

    SimTranscript& m_transcript;
    SimUartDevice* m_device = nullptr;
    std::function<void(const QByteArray&)> m_tcpSink;
    std::function<void()> m_drop;
    int m_bitRate = 19200;
    bool m_realTime = false;
    Direction m_dirs[2];
    // Wakes Pump() at the next due byte: a millisecond rounding per frame would add up to
    // seconds per update.
    SimWakeTimer m_wake;
    // Real-time mode: while a byte is handed to the device, the moment its stop bit ended. The
    // device's answer is timed from there, not from when the event loop got round to it, so late
    // wake-ups do not add up over an update.
    qint64 m_byteEndNs = -1;
    qint64 m_idleSinceNs = -1;  // the line went idle after an answer (turnaround measurement)
    bool m_pumping = false;
    bool m_pumpAgain = false;
    quint32 m_noise = 0x2545F491u;  // garbling stays the same from run to run
    Counters m_counters;
    struct Cut {
        qint64 atByte;
        std::function<void()> run;
    };
    std::vector<Cut> m_cuts;
};
