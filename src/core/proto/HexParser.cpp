#include "proto/HexParser.h"

namespace ImageText {

bool StoreRecord(const ImageSpan& image, ImageParseResult& result, quint32 address, const quint8* data,
                 int count) {
    if (address >= image.romStart && address <= image.romEnd) {
        const quint64 pos = address - image.romStart;
        const quint64 last = quint64(address) + quint64(count > 0 ? count - 1 : 0);
        if (last <= image.romEnd && pos + quint64(count) <= quint64(image.size)) {
            if (count > 0)
                std::memcpy(image.data + pos, data, size_t(count));
            result.total += quint64(count);
            return true;
        }
    } else if ((address & 0xFFF00u) == 0xFFF00u) {
        return true;
    }
    result.failed = true;
    result.outOfRange = true;
    return false;
}

}  // namespace ImageText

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
