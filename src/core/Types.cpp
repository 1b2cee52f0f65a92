/*
 * Converts between the device server's serial speed codes and bit rates, with a strict variant
 * that refuses rates it has no code for.
 */
#include "Types.h"

#include <QStringList>

int XPortSpeedBitRate(int code) {
    switch (code) {
        case kSpeed9600:
            return 9600;
        case kSpeed19200:
            return 19200;
        case kSpeed38400:
            return 38400;
        case kSpeed57600:
            return 57600;
        case kSpeed115200:
            return 115200;
        default:
            return 0;
    }
}

int XPortSpeedCodeFromRate(int rate) {
    switch (rate) {
        case 9600:
            return kSpeed9600;
        case 19200:
            return kSpeed19200;
        case 38400:
            return kSpeed38400;
        case 57600:
            return kSpeed57600;
        case 115200:
            return kSpeed115200;
        default:
            // Any other rate, 0 included, falls back to the 19200 bit/s code.
            return kSpeed19200;
    }
}

int XPortSpeedCodeOf(int rate) {
    const int code = XPortSpeedCodeFromRate(rate);
    // The round trip keeps only exact rates: 19200 gives code 1 back, while 4800 also maps to code
    // 1, whose 19200 differs, so -1.
    return XPortSpeedBitRate(code) == rate ? code : -1;
}

QString XPortSpeedRatesText() {
    QStringList rates;
    for (int code = kSpeed9600; code <= kSpeed115200; ++code)
        rates << QString::number(XPortSpeedBitRate(code));
    // Codes 0 to 4 in order give "9600, 19200, 38400, 57600, 115200".
    return rates.join(QStringLiteral(", "));
}
