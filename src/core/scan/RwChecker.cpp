/*
 * Checks a list of R/Ws on worker threads. Start runs at most `parallel` threads, each taking the
 * next index from m_next until the list is used up or the check is cancelled, and calling
 * CheckOne. CheckOne builds a controller of its own, looks for the R/W and reads its ROM version,
 * model and bit rate, or writes a known selector back when nothing answered. Results reach the
 * checker's thread as queued CheckStarted and Checked signals, and Finished follows the end of the
 * last thread.
 */
#include "scan/RwChecker.h"

#include <QThread>

#include "Types.h"
#include "controller/ControllerUi.h"
#include "controller/LogMemo.h"
#include "controller/TFlashWrRXCont.h"
#include "workflow/FirmUpdate.h"

RwChecker::RwChecker(XPortEndpoint* endpoint, QObject* parent) : QObject(parent), m_endpoint(endpoint) {}

RwChecker::~RwChecker() {
    // Workers take no further target, and each one is waited for; a check under way still runs to
    // its end.
    m_cancelled = true;
    for (auto& t : m_threads) t->wait();
}

void RwChecker::Start(const QList<RwCheckTarget>& targets, int parallel) {
    // Threads of an earlier run are joined before their list and counters are replaced.
    for (auto& t : m_threads) t->wait();
    m_threads.clear();
    m_targets = targets;
    m_next = 0;
    m_cancelled = false;
    m_running = qMin(qMax(1, parallel), int(targets.size()));
    // With no targets, Finished is still queued, so it comes after Start has returned, as it does
    // otherwise.
    if (m_running == 0) {
        QMetaObject::invokeMethod(
            this, [this] { emit Finished(false); }, Qt::QueuedConnection);
        return;
    }
    for (int w = 0; w < m_running; ++w) {
        m_threads.emplace_back(QThread::create([this] { Work(); }));
        connect(m_threads.back().get(), &QThread::finished, this, [this] {
            if (--m_running == 0)
                emit Finished(m_cancelled);
        });
        m_threads.back()->start();
    }
}

void RwChecker::Work() {
    for (;;) {
        if (m_cancelled)
            return;
        const int i = m_next++;
        if (i >= m_targets.size())
            return;
        QMetaObject::invokeMethod(
            this, [this, i] { emit CheckStarted(i); }, Qt::QueuedConnection);
        const RwCheckResult r = CheckOne(m_targets.at(i), m_endpoint, m_setup);
        QMetaObject::invokeMethod(
            this, [this, i, r] { emit Checked(i, r); }, Qt::QueuedConnection);
    }
}

RwCheckResult RwChecker::CheckOne(const RwCheckTarget& target, XPortEndpoint* endpoint, const Setup& setup) {
    StringListMemo memo;
    NullControllerUi ui;
    RwCheckResult r;
    {
        TFlashWrRXCont cont(nullptr, &memo, tagMCUPara{}, &ui);
        cont.SetXPortEndpoint(endpoint);
        if (setup)
            setup(cont);
        cont.TCPIPPara.IPMode = 0;
        cont.TCPIPPara.CPortNum = target.tcpPort;
        cont.TCPIPPara.IPAddr = target.address;
        r.found = cont.FindRW(0, 0);
        if (r.found) {
            r.romVersion = TrimmedField(cont.RomVersion);
            if (cont.ReadModelName(0))
                r.model = TrimmedField(cont.ModelName);
            r.bitRate = XPortSpeedBitRate(cont.RWSpeedCode);
            cont.CloseLink();
        } else if (target.selector >= 0) {
            cont.CloseLink();
            r.putBack = cont.SetXPortSelector(quint8(target.selector), target.address);
        }
    }
    r.log = memo.Lines();
    return r;
}
