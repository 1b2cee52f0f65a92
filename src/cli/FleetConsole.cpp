#include "FleetConsole.h"

#include "workflow/FirmUpdate.h"

namespace {
constexpr int kHostColumns = 15;
constexpr int kStageColumns = 16;
constexpr int kBarWidth = 20;
constexpr int kRedrawMs = 100;  // percentages change often; the eye needs no more

QString Padded(const QString& text, int columns) {
    return text + QString(qMax(0, columns - DisplayColumns(text)), QLatin1Char(' '));
}
}  // namespace

FleetConsole::FleetConsole(FILE* out, FILE* err, bool terminal, const QStringList& hosts)
    : m_out(out), m_err(err), m_terminal(terminal), m_hosts(hosts), m_rows(hosts.size()) {
    for (Row& r : m_rows) r.stage = QStringLiteral("waiting");
    if (m_terminal) {
        QMutexLocker lock(&m_mutex);
        Redraw(m_out, QString());
    }
}

void FleetConsole::Write(FILE* f, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    fwrite(utf8.constData(), 1, size_t(utf8.size()), f);
    fflush(f);
}

QString FleetConsole::RowText(int host) const {
    const Row& r = m_rows.at(host);
    QString text = Padded(m_hosts.at(host), kHostColumns) + QLatin1Char(' ') + Padded(r.stage, kStageColumns);
    if (r.percent < 0)
        return text;
    const int p = qBound(0, r.percent, 100);
    const int filled = p * kBarWidth / 100;
    text += QStringLiteral(" [") + QString(filled, QLatin1Char('#')) +
            QString(kBarWidth - filled, QLatin1Char('.')) + QStringLiteral("] %1%").arg(p, 3);
    if (p > 0 && p < 100) {
        const qint64 left = r.clock.elapsed() * (100 - p) / p / 1000;
        text += QStringLiteral("  残り %1:%2").arg(left / 60).arg(left % 60, 2, 10, QLatin1Char('0'));
    }
    return text;
}

void FleetConsole::Redraw(FILE* f, const QString& above) {
    // Back to the block's first line, and everything from there down cleared.
    QString text = m_drawn > 0 ? QStringLiteral("\x1b[%1F\x1b[J").arg(m_drawn) : QString();
    if (f != m_out) {
        Write(m_out, text);
        Write(f, above);
        text.clear();
    } else {
        text += above;
    }
    for (int i = 0; i < m_rows.size(); ++i) text += RowText(i) + QLatin1Char('\n');
    Write(m_out, text);
    m_drawn = int(m_rows.size());
    m_lastDraw.start();
}

QString FleetConsole::Prefixed(int host, const QString& text) const {
    const QString label = host == kProcess ? QStringLiteral("vq7update-cli") : m_hosts.at(host);
    return label + QStringLiteral(": ") + text + QLatin1Char('\n');
}

void FleetConsole::Line(int host, const QString& text) {
    Emit(m_out, host, text);
}

void FleetConsole::Message(int host, const QString& text) {
    Emit(m_err, host, text);
}

void FleetConsole::Emit(FILE* f, int host, const QString& text) {
    QMutexLocker lock(&m_mutex);
    const QString line = Prefixed(host, text);
    if (m_terminal)
        Redraw(f, line);
    else
        Write(f, line);
}

void FleetConsole::Status(int host, const QString& stage, int percent) {
    QMutexLocker lock(&m_mutex);
    Row& r = m_rows[host];
    const bool newStage = stage != r.stage;
    if (!newStage && percent == r.percent)
        return;
    if (newStage)
        r.clock.start();
    r.stage = stage;
    r.percent = percent;
    if (m_terminal && (newStage || !m_lastDraw.isValid() || m_lastDraw.elapsed() >= kRedrawMs))
        Redraw(m_out, QString());
}

void FleetConsole::Done(int host, bool ok, const QString& failedStage) {
    QMutexLocker lock(&m_mutex);
    Row& r = m_rows[host];
    r.stage = ok ? QStringLiteral("OK") : QStringLiteral("NG ") + failedStage;
    r.percent = -1;
    if (m_terminal)
        Redraw(m_out, QString());
}

void FleetConsole::Close() {
    QMutexLocker lock(&m_mutex);
    if (m_terminal)
        Redraw(m_out, QString());
    m_drawn = 0;
}
