/*
 * Runs the simulated device server: a QTcpServer whose one accepted socket is piped into the
 * serial line model, with two single-shot timers deciding who gets served. Bytes from the client
 * reach m_line through FromTcp, and whatever the line sends back leaves through WriteToClient. A
 * reset, from a configuration write or a power cut, releases the client, refuses the queued
 * connections, pauses accepting and starts the reset timer. That timer's timeout resumes accepting
 * and serves whatever queued meanwhile. While a client is served, further connections wait for the
 * grace timer, which either hands one of them the freed slot or refuses them.
 */
#include "SimDeviceServer.h"

#include <QTcpSocket>

#include "SimXPortConfig.h"

namespace {
// How long a second connection waits for the first one's close before it is turned away. The
// tool closes and re-connects at once, and the two events may be handled in either order.
constexpr int kGraceMs = 200;
}  // namespace

// The line's sink and drop handler both act on whatever m_client is when they fire, so both do
// nothing while no client is connected.
SimDeviceServer::SimDeviceServer(const SimServerOptions& options, const SimXPortOptions& xportOptions,
                                 QObject* parent)
    : QObject(parent), m_options(options), m_xportOptions(xportOptions), m_line(m_transcript) {
    m_line.SetBitRate(SimSelectorBitRate(options.selector));
    m_line.SetRealTime(options.realTime);
    m_line.SetTcpSink([this](const QByteArray& bytes) { WriteToClient(bytes); });
    m_line.SetDropHandler([this] { DropConnection(); });
    // The tunnel is cut under a running exchange; the device behind it keeps its state.
    m_line.AddCutAtByte(options.dropLinkAtByte, [this] {
        m_transcript.AddEvent(QStringLiteral("link cut after byte %1").arg(m_options.dropLinkAtByte));
        DropConnection();
        m_line.Clear();
    });

    // Without a UDP port no SimXPortConfig is made, so m_xport stays null and Selector() derives
    // the selector from the line's bit rate instead.
    if (options.udpPort != 0) {
        m_xport = new SimXPortConfig(
            xportOptions, [this](int selector) { ResetUnit(selector); }, this);
        m_xport->SetSelector(options.selector);
    }

    m_resetTimer.setSingleShot(true);
    // End of the reset delay: connections that waited in the listen queue during the reset are
    // served now, the first one still connected becoming the client.
    connect(&m_resetTimer, &QTimer::timeout, this, [this] {
        m_transcript.AddEvent(QStringLiteral("reset done"));
        m_server.resumeAccepting();
        TakePendingConnections();
    });
    m_graceTimer.setSingleShot(true);
    connect(&m_graceTimer, &QTimer::timeout, this, [this] {
        // If the first client has gone by now, the queued connections are taken, which may restart
        // the grace timer for the rest; otherwise each queued one is refused. The loop stops at
        // once during a reset.
        while (!IsResetting() && m_server.hasPendingConnections()) {
            if (!m_client)
                return TakePendingConnections();
            Refuse(m_server.nextPendingConnection());
        }
    });
    connect(&m_server, &QTcpServer::newConnection, this, &SimDeviceServer::TakePendingConnections);
}

SimDeviceServer::~SimDeviceServer() {
    // Quietly: nobody should hear of this client any more.
    if (m_client) {
        // Disconnecting before abort keeps the abort's disconnected signal from reaching the
        // handler that logs and calls Release on an object being destroyed.
        m_client->disconnect(this);
        m_client->abort();
    }
}

bool SimDeviceServer::Start() {
    // TCP, then UDP, then the transcript: the first step that fails sets m_error and returns
    // false.
    if (!m_server.listen(m_options.address, m_options.port)) {
        m_error = QStringLiteral("TCP %1:%2: %3")
                      .arg(m_options.address.toString())
                      .arg(m_options.port)
                      .arg(m_server.errorString());
        return false;
    }
    if (m_xport && !m_xport->Start(m_options.address, m_options.udpPort)) {
        m_error = QStringLiteral("UDP %1:%2 cannot be bound")
                      .arg(m_options.address.toString())
                      .arg(m_options.udpPort);
        m_server.close();
        return false;
    }
    if (!m_options.transcriptPath.isEmpty() && !m_transcript.OpenFile(m_options.transcriptPath)) {
        m_error = QStringLiteral("cannot write the transcript %1").arg(m_options.transcriptPath);
        m_server.close();
        return false;
    }
    // Port() rather than m_options.port, so a configured port of 0 is logged as the port the
    // system actually picked.
    m_transcript.AddEvent(QStringLiteral("listening on %1:%2, serial %3 bit/s")
                              .arg(m_options.address.toString())
                              .arg(Port())
                              .arg(SerialBitRate()));
    return true;
}

quint16 SimDeviceServer::Port() const {
    return m_server.serverPort();
}

void SimDeviceServer::SetSerialBitRate(int bitRate) {
    m_line.SetBitRate(bitRate);
    // The selector changes only when turning the rate into a selector and back gives the same
    // rate; otherwise only the line's speed changes.
    if (m_xport && SimSelectorBitRate(SimBitRateSelector(bitRate)) == bitRate)
        m_xport->SetSelector(SimBitRateSelector(bitRate));
    m_transcript.AddEvent(QStringLiteral("serial speed set to %1 bit/s").arg(bitRate));
}

int SimDeviceServer::Selector() const {
    return m_xport ? m_xport->Selector() : SimBitRateSelector(m_line.BitRate());
}

// Called by SimXPortConfig with the selector just written; UnitReset is emitted after Restart, so
// receivers see the unit already resetting.
void SimDeviceServer::ResetUnit(int selector) {
    const int rate = SimSelectorBitRate(selector);
    m_transcript.AddEvent(QStringLiteral("configuration written: reset, serial %1 bit/s").arg(rate));
    Restart(rate);
    emit UnitReset(rate);
}

void SimDeviceServer::PowerCut() {
    // With a configuration port, the rate comes from its selector, so a speed set through
    // SetSerialBitRate alone without a matching selector does not survive the cut.
    const int rate = SimSelectorBitRate(Selector());
    m_transcript.AddEvent(QStringLiteral("power cut: restart, serial %1 bit/s").arg(rate));
    Restart(rate);
}

void SimDeviceServer::Restart(int rate) {
    // The client is aborted and every queued connection refused first, so pauseAccepting only
    // holds back connections that arrive after the reset began. The grace timer's job passes to
    // the reset timer.
    Release(true);
    while (m_server.hasPendingConnections()) Refuse(m_server.nextPendingConnection());
    m_graceTimer.stop();
    m_line.Clear();
    m_line.SetBitRate(rate);
    // Connections that arrive meanwhile wait in the listen queue until the unit is back.
    m_server.pauseAccepting();
    // qMax keeps a negative configured delay from reaching QTimer; a delay of 0 still defers the
    // resume to the event loop.
    m_resetTimer.start(qMax(0, m_xportOptions.resetDelayMs));
}

void SimDeviceServer::DropConnection() {
    if (!m_client)
        return;
    m_transcript.AddEvent(QStringLiteral("connection dropped by the unit"));
    // Unlike a reset, nothing is paused, so a queued connection is served right away.
    Release(true);
    TakePendingConnections();
}

void SimDeviceServer::TakePendingConnections() {
    if (IsResetting())
        return;
    while (!m_client && m_server.hasPendingConnections()) {
        QTcpSocket* socket = m_server.nextPendingConnection();
        // A socket whose peer closed while it waited in the queue is discarded instead of becoming
        // the client.
        if (socket->state() != QAbstractSocket::ConnectedState) {
            socket->deleteLater();
            continue;
        }
        m_client = socket;
        ++m_accepted;
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Both handlers compare against m_client, so a socket already released but not yet deleted
        // is ignored.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            if (socket == m_client)
                m_line.FromTcp(socket->readAll());
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (socket != m_client)
                return;
            m_transcript.AddEvent(QStringLiteral("client closed the connection"));
            Release(false);
            TakePendingConnections();
        });
        m_transcript.AddEvent(QStringLiteral("connection from %1:%2")
                                  .arg(socket->peerAddress().toString())
                                  .arg(socket->peerPort()));
        // Bytes that came with the connection are not announced again.
        if (socket->bytesAvailable() > 0)
            m_line.FromTcp(socket->readAll());
    }
    // Connections left queued behind the client are not refused at once; the grace timer decides
    // after kGraceMs.
    if (m_server.hasPendingConnections() && !m_graceTimer.isActive())
        m_graceTimer.start(kGraceMs);
}

void SimDeviceServer::Refuse(QTcpSocket* socket) {
    if (!socket)
        return;
    ++m_refused;
    m_transcript.AddEvent(QStringLiteral("connection from %1:%2 refused: busy")
                              .arg(socket->peerAddress().toString())
                              .arg(socket->peerPort()));
    // abort discards anything still pending for the refused socket.
    socket->abort();
    socket->deleteLater();
}

// abort is true when the unit side ends the link and false when the client closed it itself.
void SimDeviceServer::Release(bool abort) {
    if (!m_client)
        return;
    QTcpSocket* socket = m_client;
    m_client = nullptr;
    // No more signals from it: it may be the socket whose handler is running right now.
    socket->disconnect(this);
    if (abort)
        socket->abort();
    // deleteLater, not delete: this may run inside one of the socket's own signal handlers.
    socket->deleteLater();
}

void SimDeviceServer::WriteToClient(const QByteArray& bytes) {
    // Serial bytes with no client to take them are lost, as in the real unit.
    if (m_client) {
        m_client->write(bytes);
        m_client->flush();  // now, not on the next pass of the event loop
    }
}
