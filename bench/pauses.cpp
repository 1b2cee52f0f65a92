// Machine pause probe: sleeps 1 ms at a time until SIGINT/SIGTERM (or --ms N) and counts every
// wake-up that came more than 2 ms late. On a virtual machine whose host stops it now and then,
// these are the moments no process could run, the simulator and the tool included; the benchmark
// scripts run it beside an update to show how much of the machine's time went that way.
// Prints "pauses: N, total T ms, longest L ms, over D ms" on exit.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {
std::atomic<bool> g_stop{false};
void OnSignal(int) {
    g_stop = true;
}
}  // namespace

int main(int argc, char** argv) {
    using Clock = std::chrono::steady_clock;
    using Ms = std::chrono::duration<double, std::milli>;
    constexpr Ms kStep{1.0};
    constexpr Ms kLate{2.0};
    double limitMs = 0;
    if (argc == 3 && std::strcmp(argv[1], "--ms") == 0)
        limitMs = std::atof(argv[2]);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    const Clock::time_point start = Clock::now();
    Clock::time_point before = start;
    long count = 0;
    double totalMs = 0, longestMs = 0;
    while (!g_stop && (limitMs <= 0 || Ms(before - start).count() < limitMs)) {
        std::this_thread::sleep_for(kStep);
        const Clock::time_point after = Clock::now();
        const double overMs = Ms(after - before - kStep).count();
        if (overMs > kLate.count()) {
            ++count;
            totalMs += overMs;
            longestMs = std::max(longestMs, overMs);
        }
        before = after;
    }
    std::printf("pauses: %ld, total %.1f ms, longest %.1f ms, over %.1f ms\n", count, totalMs, longestMs,
                Ms(before - start).count());
    return 0;
}
