#include "proto/BootFrame.h"

namespace BootFrame {
quint8 Sum(const quint8* bytes, int count) {
    quint8 sum = 0;
    for (int i = 0; i < count; ++i) sum = quint8(sum + bytes[i]);
    return quint8(~sum + 1);
}
}  // namespace BootFrame
