#pragma once

#include <QByteArray>
#include <QtGlobal>

// The serial side of the simulator. The device server's serial line delivers bytes to whatever
// sits behind it (the R/W: its application or its boot program) and carries that device's answers
// back. Bytes cross intact only while both ends run at the same bit rate.

// What a device on the serial line can do to the line.
class SimUartOutput {
public:
    virtual ~SimUartOutput() = default;
    // Transmits `bytes` at the device's current UART speed, after `delayMs` (answer delay faults).
    virtual void Transmit(const QByteArray& bytes, int delayMs = 0) = 0;
    // The device server drops the TCP connection (link-drop faults).
    virtual void DropConnection() = 0;
    // Time the device spent working (erasing, programming), summed for benchmarks; it does not
    // delay anything by itself.
    virtual void AddDeviceTimeMs(double ms) { Q_UNUSED(ms); }
};

// A device behind the serial line.
class SimUartDevice {
public:
    virtual ~SimUartDevice() = default;
    // The device's UART speed now, in bit/s.
    virtual int UartBitRate() const = 0;
    // One byte as the device's UART received it. `lineBitRate` is the speed the device server
    // sends at; when it differs from UartBitRate() the byte is already garbled. Boot-mode
    // bit-rate matching looks at it.
    virtual void OnByte(quint8 byte, int lineBitRate) = 0;
};
