#include "ConsoleUi.h"

#include <QCoreApplication>

#include "CliText.h"
#include "platform/Console.h"

namespace {
void Write(FILE* f, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    fwrite(utf8.constData(), 1, size_t(utf8.size()), f);
}
}  // namespace

ConsoleUi::ConsoleUi(FILE* out, FILE* err, bool progressBar)
    : m_out(out),
      m_err(err),
      m_progressBar(progressBar),
      m_oneTerminal(progressBar && Console::PrepareTerminal(err)) {}

QString ConsoleUi::Prefixed(const QString& text) const {
    return m_prefix.isEmpty() ? text : m_prefix + QStringLiteral(": ") + text;
}

void ConsoleUi::ShowLine(const QString& line) {
    if (!m_prefix.isEmpty() && line.isEmpty())
        return;
    // The not-found report is followed by its advice before the error box comes: a few lines back.
    constexpr int kRecent = 4;
    m_recentLines.append(line);
    if (m_recentLines.size() > kRecent)
        m_recentLines.removeFirst();
    EraseProgress();
    Write(m_out, Prefixed(line) + QLatin1Char('\n'));
    fflush(m_out);
    DrawProgress();
}

void ConsoleUi::ProcessEvents() {
    QCoreApplication::processEvents();
}

void ConsoleUi::ShowMessage(const QString& text) {
    // A line the log has just shown stands once on a terminal that shows both outputs.
    if (m_oneTerminal && m_recentLines.contains(text))
        return;
    EraseProgress();
    Write(m_err, Prefixed(text) + QLatin1Char('\n'));
    fflush(m_err);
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

void ConsoleUi::SearchingAt(int bitRate) {
    if (!m_progressBar)
        return;
    EraseProgress();
    // The search's attempts take seconds each: the terminal says which one runs.
    m_search = bitRate > 0 ? Cli::tr("looking for the R/W at %1 bit/s ...").arg(bitRate) : QString();
    DrawProgress();
}

QString ConsoleUi::ProgressText() const {
    if (m_percent < 0)
        return m_search;
    constexpr int kWidth = 30;
    const int p = qBound(0, m_percent, 100);
    const int filled = p * kWidth / 100;
    QString bar = QLatin1Char('[') + QString(filled, QLatin1Char('#')) +
                  QString(kWidth - filled, QLatin1Char('.')) + QStringLiteral("] ") + m_stage +
                  QStringLiteral(" %1%").arg(p, 3);
    if (p > 0 && p < 100) {
        bar += QStringLiteral("  ") + Cli::TimeLeft(m_stageClock.elapsed(), p);
    }
    return bar;
}

void ConsoleUi::DrawProgress() {
    const QString text = ProgressText();
    if (text.isEmpty())
        return;
    Write(m_out, QStringLiteral("\r\x1b[K") + text);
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
