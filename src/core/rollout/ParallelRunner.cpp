#include "rollout/ParallelRunner.h"

#include <QEventLoop>
#include <QThread>

#include <vector>

#include "rollout/HostRun.h"
#include "rollout/HostUi.h"
#include "rollout/Rollout.h"

void ParallelRunner::Run(const HostJob& job, const FaceMaker& makeFace) {
    const HostJob shared{job.s, job.hosts, job.image, job.journal, &m_udp, job.rollout};
    QEventLoop loop;
    const int workers = qMin(m_parallel, int(job.hosts.size()));
    int running = workers;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int w = 0; w < workers; ++w) {
        // Each worker makes its controller, its link and its speed changes' state on its own thread.
        threads.emplace_back(QThread::create([&shared, &makeFace] {
            for (int i = 0; shared.rollout.Take(i);) {
                const std::unique_ptr<HostUi> ui = makeFace(i);
                HostResult r;
                RunHost(shared, *ui, i, r);
                shared.rollout.Done(i, r);
            }
        }));
        QObject::connect(threads.back().get(), &QThread::finished, &loop, [&] {
            if (--running == 0)
                loop.quit();
        });
        threads.back()->start();
    }
    // The endpoint's datagrams (and the interrupts) are handled here while the workers run.
    if (workers > 0)
        loop.exec();
    for (auto& t : threads) t->wait();
    m_udp.Stop();
}
