#pragma once

#include <functional>
#include <memory>

#include "xport/XPortSharedEndpoint.h"

class HostUi;
struct HostJob;

// Up to `parallel` R/Ws at once, each on a thread of its own with its own controller, link and face.
// All speed changes go through one UDP configuration endpoint, bound for the whole run on the thread
// that makes this runner, starts it and runs it: that thread handles the endpoint's datagrams (and
// its other events) while the workers run. One R/W that fails, even by an exception, ends NG alone.
// The command line runs it on its main thread; the fleet window on a thread of its own.
class ParallelRunner {
  public:
    // The face of the `host`-th R/W, made on the worker's thread that runs it.
    using FaceMaker = std::function<std::unique_ptr<HostUi>(int host)>;

    explicit ParallelRunner(int parallel) : m_parallel(parallel) {}

    // Binds local UDP port 30718 (XPortFrames::Port()) for the run before any R/W is touched;
    // false when another program holds it.
    bool TakeUdpPort() { return m_udp.Start(); }
    XPortSharedEndpoint& Endpoint() { return m_udp; }
    // Runs hosts until the roll-out hands out no more (every host ended, or the run stopped), then
    // lets the port go. `job.udp` is ignored: the runner's endpoint serves every host.
    void Run(const HostJob& job, const FaceMaker& makeFace);

  private:
    int m_parallel;
    XPortSharedEndpoint m_udp;
};
