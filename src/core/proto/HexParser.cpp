/*
 * Parses Intel HEX text into the image one line per call. Types 02 and 04 set a base address that
 * is added to every later data record's offset, and checksum-verified data goes to
 * ImageText::StoreRecord. A bad checksum marks the load failed but parsing goes on; only an
 * out-of-range record stops it.
 */
#include "proto/HexParser.h"

bool HexParser::Line(QByteArrayView text) {
    if (m_result.outOfRange)
        return false;
    const ImageText::RecordLine line(text);
    // ":" count(2-3) offset(4-7) type(8-9) data(10..) checksum; the first character is not examined.
    const int count = line.Byte(2);
    if (count > kMaxCount)
        return true;
    const quint32 offset = line.Field(4, 4);
    const quint8 type = line.Byte(8);
    quint8 sum = quint8(count + (offset & 0xFFu) + (offset >> 8) + type);

    switch (type) {
        case 0x02:    // extended segment address: segment × 16
        case 0x04: {  // extended linear address: the upper 16 bits
            const quint32 value = line.Field(10, 4);
            sum = quint8(sum + (value & 0xFFu) + (value >> 8));
            // A record is valid when its byte sum plus the checksum byte is 0 modulo 256, so the
            // checksum must equal -sum; a sum of 0x3C needs checksum 0xC4.
            if (line.Byte(14) != quint8(-sum)) {
                m_result.failed = true;
                return true;
            }
            m_base = type == 0x02 ? value << 4 : value << 16;
            return true;
        }
        case 0x00: {
            quint8 data[kMaxCount];
            const qsizetype checksumPos = line.Bytes(10, count, data, sum);
            if (line.Byte(checksumPos) != quint8(-sum)) {
                m_result.failed = true;
                return true;
            }
            return ImageText::StoreRecord(m_image, m_result, offset + m_base, data, count);
        }
        default:
            return true;
    }
}
