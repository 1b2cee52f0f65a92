// vq7sim: an X-Port device server with a VQ7 R/W behind it, for running the update tool without
// hardware. See --help for every option.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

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
#else
namespace {
void QuitOnSignals(QCoreApplication&) {}
}  // namespace
#endif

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
    parser.process(app);

    QTextStream err(stderr);
    QString problem;
    const SimOptions options = SimOptions::FromParser(parser, &problem);
    if (!problem.isEmpty()) {
        err << "vq7sim: " << problem << Qt::endl;
        return 2;
    }

    SimSystem sim(options);
    sim.Server().Transcript().SetKeepInMemory(false);  // a long run writes to its file only
    if (!sim.Start()) {
        err << "vq7sim: " << sim.ErrorString() << Qt::endl;
        return 1;
    }
    QuitOnSignals(app);

    QTextStream out(stdout);
    const SimServerOptions& server = options.server;
    out << "vq7sim: listening on " << server.address.toString() << ':' << sim.Server().Port() << " (TCP)";
    if (server.udpPort)
        out << " and UDP " << server.udpPort;
    out << ", serial " << sim.Server().SerialBitRate() << " bit/s, R/W in its "
        << (sim.Rw().CurrentMode() == SimRw::Mode::Boot ? "boot program" : "application") << Qt::endl;

    const int rc = app.exec();

    const SimSerialLine::Counters& c = sim.Server().Line().GetCounters();
    out << "vq7sim: " << c.bytesToDevice << " bytes to the R/W, " << c.bytesFromDevice
        << " bytes from it, serial wire time " << QString::number(c.wireTimeMs, 'f', 1) << " ms";
    if (c.deviceTimeMs > 0)
        out << ", device time " << QString::number(c.deviceTimeMs, 'f', 1) << " ms";
    if (c.turnaround.Count() > 0) {
        const auto ms = [](double v, int decimals) { return QString::number(v, 'f', decimals); };
        out << ", answers late " << ms(c.answerLate.Sum(), 1) << " ms (median "
            << ms(c.answerLate.Median(), 2) << "), client turnaround " << ms(c.turnaround.Sum(), 1)
            << " ms (median " << ms(c.turnaround.Median(), 2) << ") over " << c.turnaround.Count()
            << " answers";
    }
    out << Qt::endl;
    if (!sim.SaveFlash()) {
        err << "vq7sim: the flash could not be saved" << Qt::endl;
        return 1;
    }
    return rc;
}
