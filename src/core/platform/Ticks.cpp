/*
 * Serves Ticks::Now from a replaceable source, falling back to a QElapsedTimer started at first
 * use; the quint32 cast wraps about every 49.7 days, which Elapsed's modular subtraction
 * tolerates.
 */
#include "platform/Ticks.h"

#include <QElapsedTimer>
#include <QThread>

namespace {
std::function<quint32()>& Source() {
    static std::function<quint32()> source;
    return source;
}
quint32 RealTicks() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return quint32(clock.elapsed());
}
}  // namespace

namespace Ticks {
quint32 Now() { return Source() ? Source()() : RealTicks(); }
void SetSource(std::function<quint32()> source) { Source() = std::move(source); }
void SleepMs(int ms) {
    if (ms > 0) QThread::msleep(ulong(ms));
}
}  // namespace Ticks
