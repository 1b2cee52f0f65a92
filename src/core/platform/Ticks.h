#pragma once

#include <QtGlobal>

#include <functional>

// The 32-bit millisecond tick counter every wait measures with. Tests replace the source to
// show that a wait survives the counter's wrap.
namespace Ticks {
quint32 Now();
void SetSource(std::function<quint32()> source);  // an empty function restores the real clock
// (now - start) modulo 2^32 >= ms
inline bool Elapsed(quint32 start, quint32 now, quint32 ms) { return quint32(now - start) >= ms; }
void SleepMs(int ms);
}  // namespace Ticks
