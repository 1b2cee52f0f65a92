#include "CliRunner.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include "TestController.h"

QStringList CliRun::OutLines() const {
    QStringList lines;
    for (const QString& line : out.split(QLatin1Char('\n'))) lines << line.trimmed();
    return lines;
}

QString CliPath() {
    return qEnvironmentVariable("VQ7_BUILD_DIR") + QStringLiteral("/src/cli/vq7update-cli");
}

CliRun RunCli(const QStringList& args, int timeoutMs, bool mergeChannels, CliPauses pauses) {
    QProcess process;
    if (mergeChannels)
        process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (pauses == CliPauses::Test)
        env.insert(QStringLiteral("VQ7_TEST_PAUSE_MS"), QString::number(kTestPauseMs));
    else
        env.remove(QStringLiteral("VQ7_TEST_PAUSE_MS"));
    process.setProcessEnvironment(env);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    process.start(CliPath(), args);
    limit.start(timeoutMs);
    loop.exec();

    CliRun run;
    run.seconds = clock.elapsed() / 1000.0;
    run.finished = process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit &&
                   process.error() != QProcess::FailedToStart;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);  // only reaping a process that overran its limit
    }
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}
