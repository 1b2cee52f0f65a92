/*
 * Parses S2 and S3 lines into the image: the address is read big-endian from 3 or 4 bytes, and the
 * data length is the count less the address and checksum bytes.
 */
#include "proto/MotParser.h"

bool MotParser::Line(QByteArrayView text) {
    if (m_result.outOfRange)
        return false;
    if (text.size() < 2 || text[0] != 'S')
        return true;
    int addressBytes = 0;
    if (text[1] == '2') {
        addressBytes = 3;
    } else if (text[1] == '3') {
        addressBytes = 4;
    } else {
        return true;
    }

    // "S3" count(3-4) address(5..) data checksum; the count covers address, data and checksum.
    const ImageText::RecordLine line(text);
    const int count = line.Byte(3);
    quint8 sum = quint8(count);
    quint8 addr[4];
    qsizetype pos = line.Bytes(5, addressBytes, addr, sum);
    quint32 address = 0;
    for (int i = 0; i < addressBytes; ++i) address = address << 8 | addr[i];
    // An S3 count of 0x15 gives 21 - 4 - 1 = 16 data bytes; a count too small gives 0, never a
    // negative length.
    const int n = qMax(0, count - addressBytes - 1);
    quint8 data[256];
    pos = line.Bytes(pos, n, data, sum);
    // S-record checksums are the one's complement of the byte sum, where Intel HEX uses the two's
    // complement.
    if (line.Byte(pos) != quint8(~sum)) {
        m_result.failed = true;
        return true;
    }
    return ImageText::StoreRecord(m_image, m_result, address, data, n);
}
