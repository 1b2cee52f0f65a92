#include "SimSystem.h"

SimSystem::SimSystem(const SimOptions& options, QObject* parent)
    : QObject(parent),
      m_options(options),
      m_server(options.server, options.xport),
      m_rw(options.app, options.boot, &m_server.Line()) {
    m_server.SetDevice(&m_rw);
    // Queued: the reset closes the very connection whose bytes are being handled.
    m_rw.Boot().SetServerResetHandler([this] {
        QMetaObject::invokeMethod(this, [this] { m_server.ResetUnit(m_server.Selector()); }, Qt::QueuedConnection);
    });
}

bool SimSystem::Start() {
    const QString& flashIn = m_options.server.flashIn;
    if (!flashIn.isEmpty()) {
        if (!m_rw.LoadFlash(flashIn)) {
            m_error = QStringLiteral("cannot load the flash from %1").arg(flashIn);
            return false;
        }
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
    return path.isEmpty() || m_rw.SaveFlash(path);
}
