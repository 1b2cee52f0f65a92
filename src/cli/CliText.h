#pragma once

#include <QCoreApplication>

// The command line's own messages, in the user's language (Cli::tr). The log's texts of the R/W's
// stages and guidance are the system's own and are never translated.
class Cli {
    Q_DECLARE_TR_FUNCTIONS(Cli)
};
