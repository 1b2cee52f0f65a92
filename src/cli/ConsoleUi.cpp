#include "ConsoleUi.h"

#include <QCoreApplication>

namespace {
void Write(FILE* f, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    fwrite(utf8.constData(), 1, size_t(utf8.size()), f);
}
}  // namespace

ConsoleUi::ConsoleUi(FILE* out, FILE* err, bool progressBar)
    : m_out(out), m_err(err), m_progressBar(progressBar) {}

void ConsoleUi::ShowLine(const QString& line) {
    EraseProgress();
    Write(m_out, line + QLatin1Char('\n'));
    fflush(m_out);
    if (m_percent >= 0)
        DrawProgress();
}

void ConsoleUi::ProcessEvents() {
    QCoreApplication::processEvents();
}

void ConsoleUi::ShowMessage(const QString& text) {
    EraseProgress();
    Write(m_err, text + QLatin1Char('\n'));
    fflush(m_err);
    if (m_percent >= 0)
        DrawProgress();
}

void ConsoleUi::SetTitle(const QString& text) {
    // Erase and write are the stages with a gauge; a new title starts a new bar.
    if (text == m_stage)
        return;
    EndProgress();
    m_stage = text;
    m_stageClock.start();
}

void ConsoleUi::SetGauge(int percent) {
    if (!m_progressBar || m_stage.isEmpty())
        return;
    if (percent == m_percent)
        return;
    m_percent = percent;
    DrawProgress();
}

void ConsoleUi::DrawProgress() {
    constexpr int kWidth = 30;
    const int p = qBound(0, m_percent, 100);
    const int filled = p * kWidth / 100;
    QString bar = QStringLiteral("\r\x1b[K[") + QString(filled, QLatin1Char('#')) +
                  QString(kWidth - filled, QLatin1Char('.')) + QStringLiteral("] ") + m_stage +
                  QStringLiteral(" %1%").arg(p, 3);
    if (p > 0 && p < 100) {
        const qint64 left = m_stageClock.elapsed() * (100 - p) / p / 1000;
        bar += QStringLiteral("  残り %1:%2").arg(left / 60).arg(left % 60, 2, 10, QLatin1Char('0'));
    }
    Write(m_out, bar);
    fflush(m_out);
    m_progressShown = true;
}

void ConsoleUi::EraseProgress() {
    if (!m_progressShown)
        return;
    Write(m_out, QStringLiteral("\r\x1b[K"));
    m_progressShown = false;
}

void ConsoleUi::EndProgress() {
    EraseProgress();
    m_percent = -1;
}
