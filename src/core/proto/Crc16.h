#pragma once

#include <QtGlobal>

// CRC-16/X-25: polynomial 0x1021 processed reflected (0x8408), initial 0xFFFF, final XOR 0xFFFF.
// The boot program answers this CRC for its flash; the tool computes the same over its image.
namespace Crc16 {

// The register before any byte, and the value a register is XORed with to finish it.
inline constexpr quint16 kX25Init = 0xFFFF;
inline constexpr quint16 kX25XorOut = 0xFFFF;

// Feeds `count` bytes into a running register (not yet finished).
quint16 X25Update(quint16 reg, const quint8* data, qsizetype count);

// The finished CRC of one block of bytes.
inline quint16 X25(const quint8* data, qsizetype count) {
    return quint16(X25Update(kX25Init, data, count) ^ kX25XorOut);
}

}  // namespace Crc16
