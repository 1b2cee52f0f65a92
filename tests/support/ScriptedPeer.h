#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

// A device stand-in on 127.0.0.2 for link tests that need answers no simulator gives: it accepts
// one TCP connection and answers every chunk it receives with what `respond` returns for it.
// The controller sends each request with one write, so on loopback one chunk is one request.
class ScriptedPeer : public QObject {
  public:
    using Responder = std::function<QByteArray(const QByteArray& request)>;

    explicit ScriptedPeer(Responder respond = {});
    // Answers the requests in order with these bytes; requests beyond the list get no answer.
    static Responder InOrder(const QList<QByteArray>& answers);

    quint16 Port() const { return m_server.serverPort(); }
    void SetResponder(Responder respond) { m_respond = std::move(respond); }

    QList<QByteArray> requests;   // every chunk received, in order
    QByteArray Received() const;  // all of them in one piece

  private:
    QTcpServer m_server;
    Responder m_respond;
};
