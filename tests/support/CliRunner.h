#pragma once

// The real vq7update-cli as a child process, for end-to-end tests against the in-process
// simulator. CTest names the build directory (VQ7_BUILD_DIR).

#include <QString>
#include <QStringList>

struct CliRun {
    bool finished = false;  // ended by itself within the time limit
    int exitCode = -1;
    QString out;  // with `mergeChannels`, standard error too, in order
    QString err;
    double seconds = 0;
    QStringList OutLines() const;  // `out` split into lines, each trimmed
};

QString CliPath();

// The fixed pauses a run takes: the tests' short ones (VQ7_TEST_PAUSE_MS, the reset wait included
// unless the arguments give it), or the program's own.
enum class CliPauses { Test, Program };

// Runs the program to its end while this process's event loop keeps the simulators answering
// (never a blocking wait, which would freeze them); kills it after `timeoutMs`.
CliRun RunCli(const QStringList& args, int timeoutMs, bool mergeChannels = false,
              CliPauses pauses = CliPauses::Test);
