/*
 * Builds one simulated device server with the R/W on its serial line and wires the two together:
 * the server's line feeds the R/W, the R/W's boot program can reset the server's unit, and a
 * byte-counted power cut takes both down at once. Start brings the flash in before anything
 * listens, SaveFlash writes it back at the end, and the two text methods report the options and
 * the line's counters.
 */
#include "SimSystem.h"

SimSystem::SimSystem(const SimOptions& options, QObject* parent)
    : QObject(parent),
      m_options(options),
      m_server(options.server, options.xport),
      m_rw(options.app, options.boot, &m_server.Line()) {
    m_server.SetDevice(&m_rw);
    // Queued: the reset closes the very connection whose bytes are being handled.
    m_rw.Boot().SetServerResetHandler([this] {
        QMetaObject::invokeMethod(
            this, [this] { m_server.ResetUnit(m_server.Selector()); }, Qt::QueuedConnection);
    });
    // The R/W and its device server lose power together; the flash keeps what was written.
    m_server.Line().AddCutAtByte(options.server.powerCutAtByte, [this] {
        m_server.PowerCut();
        m_rw.PowerCycle();
    });
}

bool SimSystem::Start() {
    const QString& flashIn = m_options.server.flashIn;
    if (!flashIn.isEmpty()) {
        if (!m_rw.LoadFlash(flashIn)) {
            m_error = QStringLiteral("cannot load the flash from %1").arg(flashIn);
            return false;
        }
        // The R/W is power-cycled so that it starts from the flash just loaded rather than from
        // what it held when built.
        m_rw.PowerCycle();
    }
    if (!m_server.Start()) {
        m_error = m_server.ErrorString();
        return false;
    }
    return true;
}

bool SimSystem::SaveFlash() {
    const QString& path = m_options.server.flashOut;
    // A missing flash-out path counts as success, without writing anything.
    return path.isEmpty() || m_rw.SaveFlash(path);
}

QString SimSystem::ListeningText() {
    const SimServerOptions& server = m_options.server;
    QString line =
        QStringLiteral("listening on %1:%2 (TCP)").arg(server.address.toString()).arg(m_server.Port());
    // A UDP port of 0 leaves the UDP part out of the line.
    if (server.udpPort)
        line += QStringLiteral(" and UDP %1").arg(server.udpPort);
    return line + QStringLiteral(", serial %1 bit/s, R/W in its %2")
                      .arg(m_server.SerialBitRate())
                      .arg(m_rw.CurrentMode() == SimRw::Mode::Boot ? QStringLiteral("boot program")
                                                                   : QStringLiteral("application"));
}

QString SimSystem::SummaryText() {
    const SimSerialLine::Counters& c = m_server.Line().GetCounters();
    const auto ms = [](double v, int decimals) { return QString::number(v, 'f', decimals); };
    QString line = QStringLiteral("%1 bytes to the R/W, %2 bytes from it, serial wire time %3 ms")
                       .arg(c.bytesToDevice)
                       .arg(c.bytesFromDevice)
                       .arg(ms(c.wireTimeMs, 1));
    if (c.deviceTimeMs > 0)
        line += QStringLiteral(", device time %1 ms").arg(ms(c.deviceTimeMs, 1));
    // The answer-timing part appears only once a turnaround was measured, so a run with no answers
    // reports just the byte counts and times.
    if (c.turnaround.Count() > 0)
        line += QStringLiteral(
                    ", answers late %1 ms (median %2), client turnaround %3 ms (median %4) over %5 answers")
                    .arg(ms(c.answerLate.Sum(), 1), ms(c.answerLate.Median(), 2), ms(c.turnaround.Sum(), 1),
                         ms(c.turnaround.Median(), 2))
                    .arg(c.turnaround.Count());
    return line;
}
