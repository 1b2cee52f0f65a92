/*
 * Helpers for the simulated devices: turning a speed selector into a bit rate and finding an R/W
 * frame in buffered bytes.
 */
#include "SimFrames.h"

#include "Types.h"
#include "proto/RwFrame.h"
#include "proto/XPortFrames.h"

namespace SimFrames {
// Tries each of the five speed codes; a selector that none of them produces gives 0.
int SelectorBitRate(int selector) {
    for (int code : {kSpeed9600, kSpeed19200, kSpeed38400, kSpeed57600, kSpeed115200})
        if (XPortFrames::SpeedSelector(code) == selector)
            return XPortSpeedBitRate(code);
    return 0;
}

int FindRwFrameAtEnd(const QByteArray& bytes) {
    using namespace RwFrame;
    const int end = int(bytes.size());
    if (end < kOverhead || quint8(bytes.at(end - 1)) != kCr)
        return -1;
    const auto* p = reinterpret_cast<const quint8*>(bytes.constData());
    // Scanning down from the latest possible start finds the shortest frame ending at the last
    // byte first.
    for (int start = end - kOverhead; start >= 0; --start) {
        if (p[start] != kStx || p[start + 1] != 0x00)
            continue;
        const int len = p[start + 3];
        if (start + kOverhead + len != end)
            continue;
        if (p[end - 3] == kEtx && Sum(p + start, kHeaderLen + len + 1) == p[end - 2])
            return start;
    }
    return -1;
}
}  // namespace SimFrames
