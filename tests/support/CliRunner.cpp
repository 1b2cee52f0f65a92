/*
 * Starts the command-line program as a child process with a controlled environment and runs a
 * local event loop until the process finishes, fails to start or hits the time limit. Both output
 * channels go through their own UTF-8 decoders into the CliRun and into one combined text. While
 * the loop runs, a poll timer checks that text and sends the queued signals in order. Afterwards a
 * process that overran is killed and reaped, and bytes still buffered are read before the result
 * is returned.
 */
#include "CliRunner.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStringDecoder>
#include <QTimer>

#ifndef Q_OS_WIN
#include <signal.h>
#endif

#include "SimHarness.h"
#include "TestController.h"

namespace {
// How often, in milliseconds, the next signal's condition is checked against the output so far.
constexpr int kSignalPollMs = 5;

// Windows has no POSIX signals, so any requested signal there simply kills the process.
void Send(QProcess& process, int signal) {
#ifdef Q_OS_WIN
    Q_UNUSED(signal);
    process.kill();
#else
    ::kill(pid_t(process.processId()), signal);
#endif
}
}  // namespace

QStringList CliRun::OutLines() const {
    QStringList lines;
    // A trailing line break leaves one empty last entry: "a\nb\n" gives "a", "b", "". Trimming
    // also drops a '\r' before each '\n'.
    for (const QString& line : out.split(QLatin1Char('\n'))) lines << line.trimmed();
    return lines;
}

QString CliRun::Describe() const {
    // The two-argument arg fills %2 and %3 in one pass, so a "%3" inside the program's output is
    // not substituted again.
    return QStringLiteral("exit %1\n--- stdout\n%2--- stderr\n%3").arg(exitCode).arg(out, err);
}

QStringList CliLinkArgs(quint16 tcpPort) {
    return {QStringLiteral("--port"),       QString::number(tcpPort),       QStringLiteral("--udp-port"),
            QString::number(TestUdpPort()), QStringLiteral("--reset-wait"), QStringLiteral("100")};
}

CliDataHome::CliDataHome() {
    // RunCli copies this process's environment, so every child started while this object lives
    // inherits the empty folder.
    qputenv("XDG_DATA_HOME", m_dir.path().toLocal8Bit());
}

QString CliDataHome::JournalPath() const {
    return m_dir.filePath(QStringLiteral("vq7update/journal.jsonl"));
}

QString CliPath() {
    // If VQ7_BUILD_DIR is unset, the path starts at "/src/cli".
    return qEnvironmentVariable("VQ7_BUILD_DIR") + QStringLiteral("/src/cli/vq7update-cli");
}

// Packs the arguments into a setup with no wrapper, no signals and no environment entries.
CliRun RunCli(const QStringList& args, int timeoutMs, bool mergeChannels, CliPauses pauses) {
    CliRunSetup setup;
    setup.timeoutMs = timeoutMs;
    setup.mergeChannels = mergeChannels;
    setup.pauses = pauses;
    return RunCli(args, setup);
}

CliRun RunCli(const QStringList& args, const CliRunSetup& setup) {
    QProcess process;
    if (setup.mergeChannels)
        process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The variable is removed in the Program case so that a value from the test runner's own
    // environment cannot shorten the pauses.
    if (setup.pauses == CliPauses::Test)
        env.insert(QStringLiteral("VQ7_TEST_PAUSE_MS"), QString::number(kTestPauseMs));
    else
        env.remove(QStringLiteral("VQ7_TEST_PAUSE_MS"));
    env.remove(QStringLiteral("LANGUAGE"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // Splits at the first '=' only, so "A=b=c" sets A to "b=c". "NAME=", or an entry with no '='
    // at all, gives an empty value and removes the name.
    for (const QString& entry : setup.environment) {
        const QString name = entry.section(QLatin1Char('='), 0, 0);
        const QString value = entry.section(QLatin1Char('='), 1);
        if (value.isEmpty())
            env.remove(name);
        else
            env.insert(name, value);
    }
    process.setProcessEnvironment(env);

    CliRun run;
    QString output;  // both channels as they come, for the signals' conditions
    // A read may end inside a character: each channel keeps its own decoder.
    QStringDecoder outDecoder(QStringDecoder::Utf8);
    QStringDecoder errDecoder(QStringDecoder::Utf8);
    // With merged channels, standard error arrives on standard output, so only outDecoder and
    // run.out receive text.
    const auto take = [&](QStringDecoder& decoder, const QByteArray& bytes, QString& channel) {
        const QString text = decoder.decode(bytes);
        channel += text;
        output += text;
    };
    QObject::connect(&process, &QProcess::readyReadStandardOutput,
                     [&] { take(outDecoder, process.readAllStandardOutput(), run.out); });
    QObject::connect(&process, &QProcess::readyReadStandardError,
                     [&] { take(errDecoder, process.readAllStandardError(), run.err); });
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // A process that never started emits no finished signal, so this error must end the loop
    // itself. Other errors are left to finished or to the time limit.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Index of the next signal to send. It advances only when a signal is actually sent, so
    // signals go out in order and at most one per poll tick.
    qsizetype nextSignal = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QList<CliSignal>& signalsToSend = setup.signalsToSend;
        // The Running check keeps a signal from being sent before the program starts or after it
        // exits.
        if (nextSignal < signalsToSend.size() && process.state() == QProcess::Running &&
            signalsToSend.at(nextSignal).when(output))
            Send(process, signalsToSend.at(nextSignal++).signal);
    });
    QElapsedTimer clock;
    clock.start();
    // With a wrapper such as {"unshare", "-m"}, the command becomes: unshare -m <CLI path> args.
    if (setup.wrapper.isEmpty())
        process.start(CliPath(), args);
    else
        process.start(setup.wrapper.first(), setup.wrapper.mid(1) + QStringList{CliPath()} + args);
    limit.start(setup.timeoutMs);
    if (!setup.signalsToSend.isEmpty())
        poll.start(kSignalPollMs);
    // Keeps this process's events turning while the child runs, so the in-process simulators can
    // answer it.
    loop.exec();
    poll.stop();

    run.seconds = clock.elapsed() / 1000.0;
    // A crash, a signal the test sent that ended the program, a time-out or a failed start all
    // leave finished false.
    run.finished = process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit &&
                   process.error() != QProcess::FailedToStart;
    // The process can only still be running here if the time limit ended the loop.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);  // only reaping a process that overran its limit
    }
    run.exitCode = process.exitCode();
    // Collects output that was buffered after the loop stopped delivering readyRead. Each decoder
    // also receives any bytes left over from a split character.
    take(outDecoder, process.readAllStandardOutput(), run.out);
    take(errDecoder, process.readAllStandardError(), run.err);
    return run;
}
