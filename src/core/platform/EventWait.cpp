/*
 * Runs a nested event loop that the single-shot timer or Wake() quits; m_woken keeps a Wake() that
 * came outside a wait, so the next wait skips its loop.
 */
#include "platform/EventWait.h"

#include <QCoreApplication>
#include <QEventLoop>

EventWait::EventWait(QObject* parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_loop) m_loop->quit();
    });
}

void EventWait::WaitForEvents(int maxMs) {
    QCoreApplication::processEvents();
    // A call made from inside a running wait only processes events.
    if (!m_woken && maxMs > 0 && !m_loop) {
        QEventLoop loop;
        m_loop = &loop;
        m_timer.start(maxMs);
        loop.exec();
        m_timer.stop();
        m_loop = nullptr;
    }
    m_woken = false;
}

void EventWait::Wake() {
    m_woken = true;
    if (m_loop) m_loop->quit();
}
