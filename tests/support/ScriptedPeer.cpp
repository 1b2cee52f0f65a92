#include "ScriptedPeer.h"

#include <QTcpSocket>

#include <memory>

ScriptedPeer::ScriptedPeer(Responder respond) : m_respond(std::move(respond)) {
    // Port 0 lets the system choose a free port, which Port() then reports.
    m_server.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        QTcpSocket* s = m_server.nextPendingConnection();
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
            const QByteArray in = s->readAll();
            requests.append(in);
            if (m_respond) {
                const QByteArray out = m_respond(in);
                // An empty reply writes nothing, so the request goes unanswered.
                if (!out.isEmpty())
                    s->write(out);
            }
        });
    });
}

ScriptedPeer::Responder ScriptedPeer::InOrder(const QList<QByteArray>& answers) {
    // The counter is shared, so every copy of the returned function advances the same position
    // through the answers.
    auto next = std::make_shared<qsizetype>(0);
    return [answers, next](const QByteArray&) {
        return *next < answers.size() ? answers[(*next)++] : QByteArray();
    };
}

QByteArray ScriptedPeer::Received() const {
    QByteArray all;
    for (const QByteArray& r : requests) all += r;
    return all;
}
