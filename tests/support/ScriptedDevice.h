#pragma once

#include <QByteArray>
#include <QList>

#include "SimUart.h"

// A device for tests of the tunnel and the link: it answers given requests with given bytes, so
// those tests do not depend on the R/W's firmware. It hears only what its UART receives, garbled
// bytes included.
class ScriptedDevice : public SimUartDevice {
  public:
    struct Piece {
        QByteArray bytes;
        int delayMs = 0;  // after the request
    };

    explicit ScriptedDevice(int bitRate = 19200) : m_bitRate(bitRate) {}
    void SetOutput(SimUartOutput* out) { m_out = out; }
    void SetBitRate(int bitRate) { m_bitRate = bitRate; }

    // When the bytes heard since the last answer end with `request`, transmits the pieces (the
    // first rule that matches wins).
    void On(const QByteArray& request, const QList<Piece>& pieces);
    void On(const QByteArray& request, const QByteArray& answer) { On(request, {Piece{answer, 0}}); }
    // Every byte is answered with itself (rules are not looked at).
    void SetEcho(bool echo) { m_echo = echo; }

    // Every byte as the UART received it, and the device server's speed it came at.
    const QByteArray& Heard() const { return m_heard; }
    const QList<int>& LineRates() const { return m_lineRates; }
    void ClearHeard();

    int UartBitRate() const override { return m_bitRate; }
    void OnByte(quint8 byte, int lineBitRate) override;

  private:
    struct Rule {
        QByteArray request;
        QList<Piece> pieces;
    };
    SimUartOutput* m_out = nullptr;
    int m_bitRate;
    bool m_echo = false;
    QList<Rule> m_rules;
    QByteArray m_sinceAnswer;
    QByteArray m_heard;
    QList<int> m_lineRates;
};
