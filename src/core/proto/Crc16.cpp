#include "proto/Crc16.h"

#include <array>

namespace Crc16 {
namespace {

// kTables[0] is the classic byte-at-a-time table; kTables[k] advances a byte through k more zero
// bytes, so eight bytes are folded in at once (same CRC, several times faster over a 2 MiB image).
using Tables = std::array<std::array<quint16, 256>, 8>;

constexpr Tables MakeTables() {
    Tables t{};
    for (unsigned n = 0; n < 256; ++n) {
        unsigned reg = n;
        for (int bit = 0; bit < 8; ++bit) reg = (reg & 1u) ? (reg >> 1) ^ 0x8408u : reg >> 1;
        t[0][n] = quint16(reg);
    }
    for (int k = 1; k < 8; ++k)
        for (unsigned n = 0; n < 256; ++n) t[k][n] = quint16((t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFFu]);
    return t;
}

constexpr Tables kTables = MakeTables();

}  // namespace

quint16 X25Update(quint16 reg, const quint8* data, qsizetype count) {
    unsigned r = reg;
    const auto& t = kTables;
    for (; count >= 8; count -= 8, data += 8) {
        r ^= unsigned(data[0]) | unsigned(data[1]) << 8;
        r = t[7][r & 0xFFu] ^ t[6][r >> 8] ^ t[5][data[2]] ^ t[4][data[3]] ^ t[3][data[4]] ^ t[2][data[5]] ^
            t[1][data[6]] ^ t[0][data[7]];
    }
    for (; count > 0; --count, ++data) r = (r >> 8) ^ t[0][(r ^ *data) & 0xFFu];
    return quint16(r);
}

}  // namespace Crc16
