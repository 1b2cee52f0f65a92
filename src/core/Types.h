#pragma once

#include <QString>
#include <QtGlobal>

// Connection parameters of the device server link.
struct tagTCPIPPara {
    qint32 SPortNum = 0;  // listening port in server mode (never used: the PC is always the client)
    qint32 IPMode = 0;    // 0 = client, 1 = server
    qint32 CPortNum = 0;  // device server's TCP tunnel port
    QString IPAddr;       // device server's IPv4 address, dotted decimal
};

// Microcontroller and programming settings; every run starts from these defaults.
struct tagMCUPara {
    qint32 ProgSpeed = 4;
    quint8 Teibai1 = 4;
    quint8 Teibai2 = 2;
    float Freq = 1356 / 100.0f;
    qint32 Speed = 115200;
    qint32 CPUType = 5;
    qint32 RomSize = 11;
};

// Serial speed of the device server: 0 = 9600, 1 = 19200, 2 = 38400, 3 = 57600, 4 = 115200 bit/s.
enum XPortSpeedCode : int {
    kSpeed9600 = 0,
    kSpeed19200 = 1,
    kSpeed38400 = 2,
    kSpeed57600 = 3,
    kSpeed115200 = 4,
};

// CPUType values.
enum CpuTypeCode : int {
    kCpuRX231 = 5,
    kCpuRX630 = 6,
    kCpuRX63T = 7,
};

int XPortSpeedBitRate(int code);       // 0 for an unknown code
int XPortSpeedCodeFromRate(int rate);  // any unknown rate gives 1
// The device server's serial speed for `rate`, -1 when it has none (its port could not follow).
int XPortSpeedCodeOf(int rate);
// The rates of the device server's speeds, slowest first: "9600, 19200, 38400, 57600 or 115200".
QString XPortSpeedRatesText();
