/*
 * Scans a list of IPv4 addresses with a token bucket run by a 5 ms precise timer: Tick adds tokens
 * at m_rate a second, up to a cap, and spends one per datagram, sending every first query in list
 * order before any retry. Receive hears the endpoint's Unclaimed datagrams and matches them to the
 * asked addresses. It records the first whole-length answer of each address and takes device
 * information that comes before or after it. m_settled counts the addresses that answered or had
 * their last query and feeds Progress; Done decides when the waits are over, and Finish ends the
 * scan.
 */
#include "scan/DeviceScanner.h"

#include <QHostAddress>

#include "proto/XPortFrames.h"
#include "xport/XPortSharedEndpoint.h"

namespace {
constexpr int kTickMs = 5;
// Tokens saved up while only retries that are not yet due wait: a short burst at most.
constexpr double kMaxBurst = 4;
constexpr int kMaxSends = 2;  // the query and one retry
}  // namespace

DeviceScanner::DeviceScanner(QObject* parent) : QObject(parent) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &DeviceScanner::Tick);
}

DeviceScanner::~DeviceScanner() {
    // A scanner destroyed mid-scan stops hearing the endpoint, which, when SetEndpoint gave it,
    // may outlive the scanner.
    disconnect(m_listening);
}

bool DeviceScanner::Start(const QList<quint32>& addresses) {
    if (m_running)
        return false;
    XPortSharedEndpoint* endpoint = m_endpoint;
    if (!endpoint) {
        m_ownEndpoint = std::make_unique<XPortSharedEndpoint>();
        if (!m_ownEndpoint->Start()) {
            m_ownEndpoint.reset();
            return false;
        }
        endpoint = m_ownEndpoint.get();
    }
    m_targets = addresses;
    // Each Start resets every per-address slot and counter, so a scanner can scan again after
    // Finished.
    m_state.assign(size_t(addresses.size()), Target{});
    m_index.clear();
    for (int i = 0; i < addresses.size(); ++i) m_index.insert(addresses.at(i), i);
    m_found.clear();
    m_retries.clear();
    m_next = m_settled = m_datagrams = 0;
    m_reported = -1;
    // One token from the start lets the Tick below send the first query without waiting.
    m_tokens = 1;
    m_lastTickMs = m_lastSendMs = m_lastFirstSendMs = m_lastAnswerMs = 0;
    m_listening = connect(endpoint, &XPortSharedEndpoint::Unclaimed, this, &DeviceScanner::Receive);
    m_running = true;
    m_clock.start();
    m_timer.start();
    EmitProgress();
    Tick();
    return true;
}

void DeviceScanner::Cancel() {
    if (m_running)
        Finish(true);
}

void DeviceScanner::Tick() {
    const qint64 now = m_clock.elapsed();
    // At the default 400 a second, a 5 ms tick adds 2 tokens; after a long gap the sum stops at
    // kMaxBurst, 4.
    m_tokens = qMin(kMaxBurst, m_tokens + double(now - m_lastTickMs) * m_rate / 1000.0);
    m_lastTickMs = now;
    while (m_tokens >= 1) {
        // Every address once first, then the retries: the last first query, which every address's
        // answer time counts from, comes as early as it can.
        while (!m_retries.empty() && m_state[size_t(m_retries.front())].found >= 0) m_retries.pop_front();
        if (m_next < m_targets.size()) {
            m_state[size_t(m_next)].firstSentMs = now;
            m_lastFirstSendMs = now;
            m_retries.push_back(m_next);
            Send(m_next++);
        } else if (!m_retries.empty() &&
                   m_state[size_t(m_retries.front())].firstSentMs + kRetryAfterMs <= now) {
            const int i = m_retries.front();
            m_retries.pop_front();
            Send(i);
            // A retry is the address's last query, so the address counts as settled now, whether
            // or not it answers.
            ++m_settled;
        } else {
            break;
        }
        m_lastSendMs = now;
        m_tokens -= 1;
    }
    EmitProgress();
    if (Done(now))
        Finish(false);
}

void DeviceScanner::Send(int index) {
    // Start made an endpoint of its own only when none was set.
    XPortSharedEndpoint* endpoint = m_ownEndpoint ? m_ownEndpoint.get() : m_endpoint;
    endpoint->Send(QHostAddress(m_targets.at(index)), XPortFrames::Request(XPortFrames::kCmdQuery));
    // Receive reads this count to tell whether the retry was already sent and counted.
    ++m_state[size_t(index)].sends;
    ++m_datagrams;
}

bool DeviceScanner::Done(qint64 now) const {
    // Once all have answered, only the grace for late device information remains. Otherwise every
    // address must have had its last query, with kTailMs since the last datagram and kAnswerMs
    // since the last first query.
    if (m_found.size() == m_targets.size())
        return now >= m_lastAnswerMs + kGraceMs;
    return m_next >= m_targets.size() && m_retries.empty() && now >= m_lastSendMs + kTailMs &&
           now >= m_lastFirstSendMs + kAnswerMs;
}

void DeviceScanner::Receive(const QByteArray& datagram, const QHostAddress& peer) {
    if (!m_running)
        return;
    bool v4 = false;
    const quint32 address = peer.toIPv4Address(&v4);
    const auto it = m_index.constFind(address);
    // Only the addresses asked: anyone on the network can send to this port.
    if (!v4 || it == m_index.constEnd())
        return;
    Target& t = m_state[size_t(it.value())];
    const bool devInfo = !XPortFrames::DevInfoLines(datagram).isEmpty();
    // Later datagrams from an address that already answered only update its device information; a
    // repeated answer is ignored.
    if (t.found >= 0) {
        if (devInfo) {
            TakeDevInfo(m_found[t.found], datagram);
            emit ServerChanged(m_found.at(t.found));
        }
        return;
    }
    // As a speed change reads it: any datagram of a whole record's length is the answer.
    if (datagram.size() < XPortFrames::kReplyLen) {
        // Device information that came before the answer is kept until the answer creates the
        // entry.
        if (devInfo)
            t.devInfo = datagram;
        return;
    }
    FoundServer server;
    server.address = address;
    server.record = datagram.mid(XPortFrames::kHeadLen, XPortFrames::kRecordLen);
    server.selector = quint8(server.record.at(XPortFrames::kRecordSelectorPos)) & 0x0F;
    server.speedCode = XPortFrames::SelectorSpeedCode(server.selector);
    if (!t.devInfo.isEmpty())
        TakeDevInfo(server, t.devInfo);
    // After both sends the address was already counted when the retry went out, so it is not
    // counted twice.
    if (t.sends < kMaxSends)
        ++m_settled;  // its retry will not be sent
    t.found = int(m_found.size());
    m_found << server;
    m_lastAnswerMs = m_clock.elapsed();
    emit ServerFound(server);
}

void DeviceScanner::TakeDevInfo(FoundServer& server, const QByteArray& datagram) {
    const QStringList lines = XPortFrames::DevInfoLines(datagram);
    const auto value = [&lines](int i) { return lines.value(i).section(QStringLiteral(" : "), 1); };
    server.id = value(0);
    server.firmware = value(1);
    server.mac = value(2);
}

void DeviceScanner::EmitProgress() {
    // Tick calls this every 5 ms, but a signal goes out only when the count moved.
    if (m_settled == m_reported)
        return;
    m_reported = m_settled;
    emit Progress(m_settled, Total());
}

void DeviceScanner::Finish(bool cancelled) {
    m_timer.stop();
    disconnect(m_listening);
    m_running = false;
    // Even a cancel ends with a last Progress of total out of total.
    m_settled = Total();
    EmitProgress();
    if (m_ownEndpoint) {
        m_ownEndpoint->Stop();
        // Cancel() may come from a slot of ServerFound, inside the endpoint's own receive handler.
        m_ownEndpoint.release()->deleteLater();
    }
    emit Finished(cancelled);
}
