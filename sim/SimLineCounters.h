#pragma once

#include <QtGlobal>

#include <array>

// Sum, count and median of many small durations: a fixed histogram, so a simulator that runs for
// days does not grow.
class MsTally {
  public:
    void Add(double ms);
    double Sum() const { return m_sum; }
    qint64 Count() const { return m_count; }
    double Median() const;  // to kBinMs; 0 when empty

  private:
    static constexpr double kBinMs = 0.01;
    static constexpr int kBins = 2000;  // 20 ms; longer ones share the last bin
    double m_sum = 0;
    qint64 m_count = 0;
    std::array<quint32, kBins> m_bins{};
};

// What crossed the serial line, for the benchmarks and the simulator's closing summary.
struct SimLineCounters {
    qint64 bytesToDevice = 0;
    qint64 bytesFromDevice = 0;
    double wireTimeMs = 0;    // 10 bits per byte at the sender's speed, both directions
    double deviceTimeMs = 0;  // what the device reported through AddDeviceTimeMs
    // Real-time mode, the time neither the wire nor the device accounts for:
    // answers handed to the TCP client after their last stop bit (this process's wake-up and its
    // write to the socket),
    MsTally answerLate;
    // and the client's turnarounds: an answer handed over, the line idle, until the client's
    // next bytes came. Gaps of kLongGapMs or more are the client's own pauses (a reset wait,
    // a time-out), not counted.
    MsTally turnaround;
    static constexpr double kLongGapMs = 500;
};
