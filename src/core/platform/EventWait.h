#pragma once

#include <QObject>
#include <QTimer>

class QEventLoop;

// Lets a synchronous operation keep the program alive while it waits: processes events for at
// most `maxMs`, and returns as soon as Wake() is called (bytes arrived, link state changed,
// datagram received). A Wake() that came before the wait makes it return at once after handling
// pending events, so nothing that already happened is slept over.
class EventWait : public QObject {
public:
    explicit EventWait(QObject* parent = nullptr);
    void WaitForEvents(int maxMs);
    void Wake();

private:
    QTimer m_timer;
    QEventLoop* m_loop = nullptr;
    bool m_woken = false;
};
