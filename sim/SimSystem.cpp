#include "SimSystem.h"

SimSystem::SimSystem(const SimOptions& options, QObject* parent)
    : QObject(parent),
      m_options(options),
      m_server(options.server, options.xport),
      m_rw(options.app, options.boot, &m_server.Line()) {
    m_server.SetDevice(&m_rw);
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
