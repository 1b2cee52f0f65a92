/*
 * Copies a record only when it lies wholly inside both the image range and the buffer, and adds
 * its bytes to the result.
 */
#include "proto/RecordText.h"

namespace ImageText {

bool StoreRecord(const ImageSpan& image, ImageParseResult& result, quint32 address, const quint8* data,
                 int count) {
    if (address >= image.romStart && address <= image.romEnd) {
        const quint64 pos = address - image.romStart;
        // Computed in 64 bits so it cannot wrap: address 0xFFFFFFF0 with 32 bytes gives
        // 0x10000000F, past even the default romEnd.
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
