/*
 * Keeps the fleet's screen: lines and messages from every host's thread pass through one mutex, so
 * each reaches its stream whole. On a terminal each write moves the cursor back over the block
 * drawn last, clears it, writes the new lines and draws the block again, counting its lines in
 * m_drawn for the next time. The block shrinks to counts plus running rows when the window has
 * fewer lines than hosts.
 */
#include "FleetConsole.h"

#include <limits>

#include "CliText.h"
#include "platform/Console.h"
#include "workflow/FirmUpdate.h"

namespace {
constexpr int kHostColumns = 15;
constexpr int kStageColumns = 16;
constexpr int kBarWidth = 20;
constexpr int kRedrawMs = 100;  // percentages change often; the eye needs no more
// Below the block: the cursor's line; above it, at least one log line stays in sight.
constexpr int kLinesBesideBlock = 2;

// Pads by DisplayColumns, not by characters, so wide characters keep the later columns aligned;
// text already wider is left as it is.
QString Padded(const QString& text, int columns) {
    return text + QString(qMax(0, columns - DisplayColumns(text)), QLatin1Char(' '));
}
}  // namespace

FleetConsole::FleetConsole(FILE* out, FILE* err, bool terminal, const QStringList& hosts)
    : m_out(out), m_err(err), m_terminal(terminal), m_hosts(hosts), m_rows(hosts.size()) {
    for (Row& r : m_rows) r.stage = QStringLiteral("waiting");
    // Drawn at once so the first later redraw has m_drawn lines to move back over; Redraw does not
    // lock, so the caller does.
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
    // Example: 45% of 20 columns fills 9 with '#' and leaves 11 '.'.
    const int filled = p * kBarWidth / 100;
    text += QStringLiteral(" [") + QString(filled, QLatin1Char('#')) +
            QString(kBarWidth - filled, QLatin1Char('.')) + QStringLiteral("] %1%").arg(p, 3);
    if (p > 0 && p < 100) {
        text += QStringLiteral("  ") + Cli::TimeLeft(r.clock.elapsed(), p);
    }
    return text;
}

QString FleetConsole::CountsText() const {
    int waiting = 0;
    int running = 0;
    // One counter for each Outcome value up to Interrupted's, indexed by that value.
    QList<int> ended(int(Outcome::Interrupted) + 1, 0);
    for (const Row& r : m_rows) {
        if (r.state == Row::State::Waiting)
            ++waiting;
        else if (r.state == Row::State::Running)
            ++running;
        else
            ++ended[int(r.outcome)];
    }
    QString text = Cli::tr("waiting %1  running %2  OK %3  NG %4  skipped %5")
                       .arg(waiting)
                       .arg(running)
                       .arg(ended.at(int(Outcome::Ok)))
                       .arg(ended.at(int(Outcome::Ng)))
                       .arg(ended.at(int(Outcome::Skipped)));
    // Words that only some runs have.
    for (const Outcome o : {Outcome::Ready, Outcome::NotStarted, Outcome::Interrupted})
        if (ended.at(int(o)) > 0)
            text += QStringLiteral("  %1 %2").arg(OutcomeText(o)).arg(ended.at(int(o)));
    return text;
}

int FleetConsole::Room() const {
    const int rows = Console::TerminalRows(m_out);
    // Example: a 24-line window leaves 22 block lines, a tiny one still 1; an unknown height (0 or
    // less) gives unlimited room, so every row is listed.
    return rows > 0 ? qMax(1, rows - kLinesBesideBlock) : std::numeric_limits<int>::max();
}

QStringList FleetConsole::Block() const {
    const int room = Room();
    QStringList block;
    if (m_rows.size() <= room) {
        for (int i = 0; i < m_rows.size(); ++i) block << RowText(i);
        return block;
    }
    block << CountsText();
    // Running rows fill the room after the counts in host order; any beyond it are not shown.
    for (int i = 0; i < m_rows.size() && block.size() < room; ++i)
        if (m_rows.at(i).state == Row::State::Running)
            block << RowText(i);
    return block;
}

void FleetConsole::Redraw(FILE* f, const QString& above) {
    // Back to the block's first line, and everything from there down cleared.
    QString text = m_drawn > 0 ? QStringLiteral("\x1b[%1F\x1b[J").arg(m_drawn) : QString();
    // Standard error cannot share standard output's write: the block is cleared on standard output
    // first, the line goes to its own stream, and the block follows alone.
    if (f != m_out) {
        Write(m_out, text);
        Write(f, above);
        text.clear();
    } else {
        text += above;
    }
    const QStringList block = Block();
    for (const QString& line : block) text += line + QLatin1Char('\n');
    Write(m_out, text);
    m_drawn = int(block.size());
    m_lastDraw.start();
}

QString FleetConsole::Prefixed(int host, const QString& text) const {
    // kProcess has no row or address: its lines carry the program's name.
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
    // The log's empty lines part one update's blocks; among several R/Ws' lines they part nothing.
    if (text.isEmpty())
        return;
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
    // A stage is new when its name changes or the row was not running yet; that restarts the clock
    // that TimeLeft reads.
    const bool newStage = stage != r.stage || r.state != Row::State::Running;
    if (!newStage && percent == r.percent)
        return;
    if (newStage)
        r.clock.start();
    r.state = Row::State::Running;
    r.stage = stage;
    r.percent = percent;
    // New stages redraw at once; a percentage step alone waits until kRedrawMs have passed since
    // the last draw and then shows with the next redraw.
    if (m_terminal && (newStage || !m_lastDraw.isValid() || m_lastDraw.elapsed() >= kRedrawMs))
        Redraw(m_out, QString());
}

void FleetConsole::Done(int host, const HostResult& result) {
    QMutexLocker lock(&m_mutex);
    Row& r = m_rows[host];
    if (r.state == Row::State::Done && r.outcome == result.outcome)
        return;
    r.state = Row::State::Done;
    r.outcome = result.outcome;
    r.stage = result.ResultText();
    r.percent = -1;
    if (!m_terminal)
        return;
    // A block of counts has no line of its own for this R/W: the failure stays above it.
    const bool failed = result.outcome == Outcome::Ng || result.outcome == Outcome::Interrupted;
    // While every row fits the window, the ended row itself shows the result, so no extra line is
    // written.
    Redraw(m_out, failed && m_rows.size() > Room() ? Prefixed(host, r.stage) : QString());
}

void FleetConsole::Close() {
    QMutexLocker lock(&m_mutex);
    if (m_terminal)
        Redraw(m_out, QString());
    // Zero, so nothing drawn later moves the cursor back into the block left on the screen.
    m_drawn = 0;
}
