// vq7sim: an X-Port device server with a VQ7 R/W behind it, for running the update tool without
// hardware. See --help for every option.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include "SimFleet.h"
#include "SimSystem.h"
#include "SimXPortConfig.h"

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

namespace {
// SIGINT and SIGTERM end the event loop through a socket pair, so the flash is saved on the way out.
int g_signalFds[2] = {-1, -1};

void OnSignal(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalFds[0], &c, 1);
}

void QuitOnSignals(QCoreApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFds) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char c = 0;
        [[maybe_unused]] const ssize_t n = ::read(g_signalFds[1], &c, 1);
        app.quit();
    });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}
}  // namespace
#elif defined(Q_OS_WIN)
#include <windows.h>

namespace {
// Ctrl+C, Ctrl+Break and closing the console window end the event loop, so the flash is saved on
// the way out. The handler runs on a thread of the system's. After a close the system ends the
// process once the handler returns (or after 5 s), so it holds on while main saves and exits.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    constexpr DWORD kCloseHoldMs = 4500;
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    if (event == CTRL_CLOSE_EVENT)
        Sleep(kCloseHoldMs);
    return TRUE;
}

void QuitOnSignals(QCoreApplication&) {
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}
}  // namespace
#else
namespace {
void QuitOnSignals(QCoreApplication&) {}
}  // namespace
#endif

namespace {
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// One R/W on this thread, as vq7sim has always run.
int RunOne(QCoreApplication& app, const SimOptions& options, QTextStream& out, QTextStream& err) {
    SimSystem sim(options);
    sim.Server().Transcript().SetKeepInMemory(false);  // a long run writes to its file only
    if (!sim.Start()) {
        err << "vq7sim: " << sim.ErrorString() << Qt::endl;
        return kExitFailed;
    }
    QuitOnSignals(app);
    out << "vq7sim: " << sim.ListeningText() << Qt::endl;
    const int rc = app.exec();
    out << "vq7sim: " << sim.SummaryText() << Qt::endl;
    if (!sim.SaveFlash()) {
        err << "vq7sim: the flash could not be saved" << Qt::endl;
        return kExitFailed;
    }
    return rc;
}

// Several R/Ws, each on a thread of its own.
int RunFleet(QCoreApplication& app, const QList<SimOptions>& devices, QTextStream& out, QTextStream& err) {
    SimFleet fleet(devices);
    if (!fleet.Start()) {
        err << "vq7sim: " << fleet.ErrorString() << Qt::endl;
        return kExitFailed;
    }
    QuitOnSignals(app);
    for (const QString& line : fleet.ListeningLines()) out << line << '\n';
    out.flush();
    const int rc = app.exec();
    bool saved = true;
    for (const QString& line : fleet.Stop(&saved)) out << line << '\n';
    out.flush();
    if (!saved) {
        err << "vq7sim: a flash could not be saved" << Qt::endl;
        return kExitFailed;
    }
    return rc;
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vq7sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VQ7_PRODUCT_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulates an X-Port device server (TCP tunnel and UDP configuration port) with a VQ7 R/W behind "
        "its serial port: the R/W's application and its MCU's boot program with their flash."));
    parser.addHelpOption();
    parser.addVersionOption();
    SimOptions::AddOptions(parser);
    SimFleet::AddOptions(parser);
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    QString problem;
    const QList<SimOptions> devices = SimFleet::DeviceOptions(QCoreApplication::arguments(), &problem);
    if (!problem.isEmpty()) {
        err << "vq7sim: " << problem << Qt::endl;
        return kExitUsage;
    }
    return devices.size() == 1 ? RunOne(app, devices.first(), out, err) : RunFleet(app, devices, out, err);
}
