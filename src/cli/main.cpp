// vq7update-cli: the firmware update without a window, for production lines and service scripts.

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <exception>

#include "CliOptions.h"
#include "CliText.h"
#include "ConsoleUi.h"
#include "HostsCommand.h"
#include "ImageCommand.h"
#include "JournalCommand.h"
#include "ScanCommand.h"
#include "Translations.h"
#include "controller/TFlashWrRXCont.h"
#include "journal/UpdateJournal.h"
#include "platform/Console.h"
#include "platform/Platform.h"
#include "rollout/HostRun.h"

namespace {

// The shortened pauses are for the simulator: left set in a shell, they would silently cut the
// pauses a real device server and MCU need.
void WarnOfTestPauses(int testPauseMs) {
    if (testPauseMs >= 0)
        fprintf(stderr,
                "vq7update-cli: warning: VQ7_TEST_PAUSE_MS=%d shortens every fixed pause of the device "
                "server and the MCU to %d ms, for the simulator only; unset it before updating real R/Ws\n",
                testPauseMs, testPauseMs);
}

}  // namespace

int main(int argc, char** argv) {
    Platform::UseUtf8Console();
    // The exit status is the run's, also when the reader of the output has gone.
    Platform::IgnoreBrokenPipe();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vq7update-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VQ7_PRODUCT_VERSION));
    InstallProgramTranslation(true);
    // Where escape sequences cannot be shown, plain lines as for a pipe.
    const bool terminal = Console::PrepareTerminal(stdout);
    ConsoleUi ui(stdout, stderr, terminal);
    try {
        if (IsScanCommand(QCoreApplication::arguments())) {
            const ScanOptions s = ParseScanOptions(QCoreApplication::arguments());
            WarnOfTestPauses(s.testPauseMs);
            return RunScan(s, Console::PrepareTerminal(stderr));
        }
        const Options o = ParseOptions(QCoreApplication::arguments());
        WarnOfTestPauses(o.testPauseMs);
        ui.SetDebugDisplay(o.debug);
        if (o.command == QLatin1String("journal"))
            return RunJournal(o, UpdateJournal(), stdout, stderr);
        const int code = o.command == QLatin1String("image") ? RunImage(o, ui) : RunHosts(o, ui, terminal);
        fputs(ResultLine(code).toUtf8().constData(), stdout);
        return code;
    } catch (const UsageError& e) {
        // A file that cannot be read is no matter for --help.
        const QString text = QStringLiteral("vq7update-cli: ") + e.text + QLatin1Char('\n') +
                             (e.pointHelp ? Cli::tr("(see --help)") + QLatin1Char('\n') : QString());
        fputs(text.toUtf8().constData(), stderr);
        return kExitUsage;
    } catch (const std::exception& e) {
        fprintf(stderr, "vq7update-cli: %s\n", e.what());
        return kExitUsage;
    }
}
