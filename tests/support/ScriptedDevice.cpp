/*
 * Records every byte it receives, then either echoes it or matches the bytes heard since the last
 * answer against the rules, in the order they were added.
 */
#include "ScriptedDevice.h"

void ScriptedDevice::On(const QByteArray& request, const QList<Piece>& pieces) {
    m_rules.append({request, pieces});
}

void ScriptedDevice::ClearHeard() {
    m_heard.clear();
    m_lineRates.clear();
    m_sinceAnswer.clear();
}

void ScriptedDevice::OnByte(quint8 byte, int lineBitRate) {
    m_heard.append(char(byte));
    m_lineRates.append(lineBitRate);
    // With no output set, bytes are only recorded.
    if (!m_out)
        return;
    if (m_echo) {
        m_out->Transmit(QByteArray(1, char(byte)));
        return;
    }
    m_sinceAnswer.append(char(byte));
    for (const Rule& rule : std::as_const(m_rules)) {
        if (!m_sinceAnswer.endsWith(rule.request))
            continue;
        // Cleared so that the next match counts only bytes heard after this answer.
        m_sinceAnswer.clear();
        for (const Piece& piece : rule.pieces) m_out->Transmit(piece.bytes, piece.delayMs);
        return;
    }
}
