#pragma once

// The real vq7update-cli as a child process, for end-to-end tests against the in-process
// simulator. CTest names the build directory (VQ7_BUILD_DIR).

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

struct CliRun {
    bool finished = false;  // ended by itself within the time limit
    int exitCode = -1;
    QString out;  // with `mergeChannels`, standard error too, in order
    QString err;
    double seconds = 0;
    QStringList OutLines() const;  // `out` split into lines, each trimmed
    QString Describe() const;      // the exit status and both channels, for a failure's message
};

QString CliPath();

// The connection to in-process simulators on TCP port `tcpPort` and this test process's UDP port,
// and a short reset wait, which no test of the command line is about.
QStringList CliLinkArgs(quint16 tcpPort);

// The program's data folder (XDG_DATA_HOME, which it inherits: its update journal) is a new empty
// one while this lives, so that a test does not see another one's updates.
class CliDataHome {
  public:
    CliDataHome();
    QString Path() const { return m_dir.path(); }
    QString JournalPath() const;

  private:
    QTemporaryDir m_dir;
};

// The fixed pauses a run takes: the tests' short ones (VQ7_TEST_PAUSE_MS, the reset wait included
// unless the arguments give it), or the program's own.
enum class CliPauses { Test, Program };

// A signal for the program while it runs, sent once `when` holds (asked every few milliseconds
// with everything the program has written so far, both channels), after the signal before it.
struct CliSignal {
    int signal = 0;
    std::function<bool(const QString& output)> when;
};

// How the program is run.
struct CliRunSetup {
    int timeoutMs = 90000;  // killed after this long
    bool mergeChannels = false;
    CliPauses pauses = CliPauses::Test;
    // A program, with its arguments, that runs the CLI (its path and arguments follow them), for
    // example `unshare` to give it a file system of its own.
    QStringList wrapper;
    QList<CliSignal> signalsToSend;
    // Set in the program's environment ("NAME=value"; "NAME=" removes it). The program otherwise
    // runs in the C locale, so that it speaks English whatever the machine's language.
    QStringList environment;
};

// Runs the program to its end while this process's event loop keeps the simulators answering
// (never a blocking wait, which would freeze them); kills it after the time-out.
CliRun RunCli(const QStringList& args, const CliRunSetup& setup);
CliRun RunCli(const QStringList& args, int timeoutMs, bool mergeChannels = false,
              CliPauses pauses = CliPauses::Test);
