// vq7update-cli: the firmware update without a window, for production lines and service scripts.

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <memory>

#include "CliOptions.h"
#include "ConsoleUi.h"
#include "Fleet.h"
#include "HostRun.h"
#include "controller/TFlashWrRXCont.h"
#include "platform/Platform.h"

namespace {

int RunImage(const Options& o, ConsoleUi& ui) {
    auto cont = MakeController(o, ui);
    // The loader's lines (completion, CRC) are what this command is for.
    cont->DispDebugInfo = 1;
    const bool ok = LoadFile(*cont, ui, o.imageArg);
    if (ok && !o.out.isEmpty()) {
        QFile f(o.out);
        if (!f.open(QIODevice::WriteOnly) || f.write(cont->ImageBuffer) != cont->ImageBuffer.size()) {
            ui.Message(QStringLiteral("cannot write %1: %2").arg(o.out, f.errorString()));
            return kExitUsage;
        }
    }
    return ok ? kExitOk : kExitNg;
}

int RunHosts(const Options& o, ConsoleUi& ui, bool terminal) {
    // The record's and the logs' places are checked before any R/W is touched.
    QFile report(o.report);
    if (!o.report.isEmpty() && !report.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw UsageError{QStringLiteral("cannot write %1: %2").arg(o.report, report.errorString())};
    if (!o.logDir.isEmpty() && !QDir().mkpath(o.logDir))
        throw UsageError{QStringLiteral("cannot make the log directory ") + o.logDir};
    // A file for the update is loaded once, before any R/W is touched: one that does not load
    // stops the run instead of letting the built-in image be written in its place.
    QByteArray image;
    if (!o.image.isEmpty()) {
        auto cont = MakeController(o, ui);
        if (!LoadFile(*cont, ui, o.image))
            return kExitNg;
        image = cont->ImageBuffer;
    }
    const QByteArray* imageArg = o.image.isEmpty() ? nullptr : &image;
    QList<HostResult> results;
    if (o.parallel > 1) {
        results = RunFleet(o, imageArg, stdout, stderr, terminal);
    } else {
        for (const HostEntry& host : o.hosts) {
            HostResult r;
            RunHost(o, ui, host, imageArg, r);
            results.append(r);
        }
        if (results.size() > 1)
            fputs(SummaryTable(results).toUtf8().constData(), stdout);
    }
    if (report.isOpen())
        report.write(ReportCsv(results));
    for (const HostResult& r : results)
        if (!r.ok)
            return kExitNg;
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    Platform::UseUtf8Console();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vq7update-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VQ7_PRODUCT_VERSION));
    const bool terminal = isatty(fileno(stdout)) != 0;
    ConsoleUi ui(stdout, stderr, terminal);
    try {
        const Options o = ParseOptions(QCoreApplication::arguments());
        ui.SetDebugDisplay(o.debug);
        const int code = o.command == QLatin1String("image") ? RunImage(o, ui) : RunHosts(o, ui, terminal);
        fputs(code == kExitOk ? "結果: OK\n" : "結果: NG\n", stdout);
        return code;
    } catch (const UsageError& e) {
        fprintf(stderr, "vq7update-cli: %s\n(see --help)\n", qPrintable(e.text));
        return kExitUsage;
    } catch (const std::exception& e) {
        fprintf(stderr, "vq7update-cli: %s\n", e.what());
        return kExitUsage;
    }
}
