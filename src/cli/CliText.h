#pragma once

#include <QCoreApplication>

// The command line's own messages, in the user's language (Cli::tr). The log's texts of the R/W's
// stages and guidance are the system's own and are never translated.
class Cli {
    Q_DECLARE_TR_FUNCTIONS(Cli)
  public:
    // The time a gauge's stage still needs ("1:05 left"), from its time so far at `percent` (1-99).
    static QString TimeLeft(qint64 elapsedMs, int percent) {
        const qint64 left = elapsedMs * (100 - percent) / percent / 1000;
        return tr("%1:%2 left").arg(left / 60).arg(left % 60, 2, 10, QLatin1Char('0'));
    }
};
