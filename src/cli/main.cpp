// vq7update-cli: the firmware update without a window, for production lines and service scripts.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <memory>

#include "ConsoleUi.h"
#include "controller/TFlashWrRXCont.h"
#include "image/EmbeddedImage.h"
#include "platform/Platform.h"
#include "proto/XPortFrames.h"
#include "workflow/FirmUpdate.h"

namespace {

enum ExitCode { kExitOk = 0, kExitNg = 1, kExitUsage = 2 };

const char* const kRomSizes[] = {"4K",   "8K",   "12K",  "16K",  "24K",  "32K",  "48K", "64K",  "96K", "128K",
                                 "192K", "256K", "320K", "384K", "512K", "768K", "1M",  "1.5M", "2M"};

struct UsageError {
    QString text;
};

struct Options {
    QString command;
    QStringList hosts;
    int port = -1;
    QString image;
    QString imageArg;  // the `image` command's file
    QString out;
    bool rewrite = false;
    bool debug = false, tx = false, rx = false;
    tagMCUPara para;
    FirmUpdateSettings settings;
    int socketTimeout = 0;
};

int ParseInt(const QString& text, const char* what, int lo, int hi) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < lo || v > hi)
        throw UsageError{
            QStringLiteral("%1 must be a number from %2 to %3").arg(QLatin1String(what)).arg(lo).arg(hi)};
    return v;
}

Options ParseOptions(const QStringList& args) {
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "VQ7 firmware update from the command line.\n\n"
        "Commands:\n"
        "  check --host A [--port P]          find the R/W and check its model\n"
        "  update --host A [--host B ...]      check, then update every R/W in turn\n"
        "         [--port P] [--image FILE] [--rewrite]\n"
        "  image FILE [--out FILE.bin]         load a .HEX/.MOT file over the built-in image\n\n"
        "Exit status: 0 OK, 1 NG, 2 bad usage or an unreadable file."));
    p.addHelpOption();
    p.addVersionOption();
    p.addPositionalArgument(QStringLiteral("command"), QStringLiteral("check, update or image"));
    p.addOptions({
        {QStringLiteral("host"), QStringLiteral("Device server IPv4 address (repeatable for update)."),
         QStringLiteral("A")},
        {QStringLiteral("port"),
         QStringLiteral("Device server TCP port (default 9004 for 192.x.x.x, else 10777)."),
         QStringLiteral("P")},
        {QStringLiteral("image"),
         QStringLiteral("Firmware file (.HEX or .MOT) instead of the built-in image."),
         QStringLiteral("FILE")},
        {QStringLiteral("rewrite"),
         QStringLiteral("Re-write mode: recover an R/W whose last update failed.")},
        {QStringLiteral("out"), QStringLiteral("image: write the resulting image buffer to this file."),
         QStringLiteral("FILE")},
        {QStringLiteral("cpu"), QStringLiteral("RX231 (default), RX630 or RX63T."), QStringLiteral("CPU")},
        {QStringLiteral("rom-size"), QStringLiteral("ROM size: 4K ... 256K (default) ... 2M."),
         QStringLiteral("SIZE")},
        {QStringLiteral("freq"), QStringLiteral("Input frequency, 1 to 50 MHz (default 13.56)."),
         QStringLiteral("MHZ")},
        {QStringLiteral("ratio1"), QStringLiteral("Multiplication ratio 1, 1 to 255 (default 4)."),
         QStringLiteral("N")},
        {QStringLiteral("ratio2"), QStringLiteral("Multiplication ratio 2, 1 to 255 (default 2)."),
         QStringLiteral("N")},
        {QStringLiteral("speed"), QStringLiteral("Boot-mode bit rate, 9600 to 115200 (default 115200)."),
         QStringLiteral("BPS")},
        {QStringLiteral("reset-wait"),
         QStringLiteral("Wait after a reset of the R/W, 0 to 60000 ms (default 1000)."),
         QStringLiteral("MS")},
        {QStringLiteral("udp-port"),
         QStringLiteral("Device server's UDP configuration port (default 30718)."), QStringLiteral("PORT")},
        {QStringLiteral("socket-timeout"), QStringLiteral("Connect time-out in ms (default 10000)."),
         QStringLiteral("MS")},
        {QStringLiteral("debug"), QStringLiteral("Debug display: show every log line.")},
        {QStringLiteral("tx"), QStringLiteral("With --debug: dump sent bytes.")},
        {QStringLiteral("rx"), QStringLiteral("With --debug: dump received bytes.")},
    });
    if (!p.parse(args))
        throw UsageError{p.errorText()};
    if (p.isSet(QStringLiteral("help"))) {
        fputs(qPrintable(p.helpText()), stdout);
        std::exit(kExitOk);
    }
    if (p.isSet(QStringLiteral("version")))
        p.showVersion();

    Options o;
    const QStringList pos = p.positionalArguments();
    if (pos.isEmpty())
        throw UsageError{QStringLiteral("a command is needed: check, update or image")};
    o.command = pos.first();
    if (o.command == QLatin1String("image")) {
        if (pos.size() != 2)
            throw UsageError{QStringLiteral("image takes one file")};
        o.imageArg = pos.at(1);
    } else if (o.command != QLatin1String("check") && o.command != QLatin1String("update")) {
        throw UsageError{QStringLiteral("unknown command: ") + o.command};
    } else {
        if (pos.size() != 1)
            throw UsageError{QStringLiteral("unexpected argument: ") + pos.at(1)};
        o.hosts = p.values(QStringLiteral("host"));
        if (o.hosts.isEmpty())
            throw UsageError{QStringLiteral("--host is needed")};
        if (o.command == QLatin1String("check") && o.hosts.size() > 1)
            throw UsageError{QStringLiteral("check takes one --host")};
        for (QString& h : o.hosts) {
            const QHostAddress a(h);
            if (a.protocol() != QAbstractSocket::IPv4Protocol)
                throw UsageError{QStringLiteral("not an IPv4 address: ") + h};
            h = a.toString();  // plain dotted decimal, as the connection dialog would hand it over
        }
    }
    if (p.isSet(QStringLiteral("port")))
        o.port = ParseInt(p.value(QStringLiteral("port")), "--port", 1, 65535);
    o.image = p.value(QStringLiteral("image"));
    o.out = p.value(QStringLiteral("out"));
    o.rewrite = p.isSet(QStringLiteral("rewrite"));
    o.debug = p.isSet(QStringLiteral("debug"));
    o.tx = p.isSet(QStringLiteral("tx"));
    o.rx = p.isSet(QStringLiteral("rx"));

    if (p.isSet(QStringLiteral("cpu"))) {
        const QString cpu = p.value(QStringLiteral("cpu")).toUpper();
        if (cpu == QLatin1String("RX231"))
            o.para.CPUType = kCpuRX231;
        else if (cpu == QLatin1String("RX630"))
            o.para.CPUType = kCpuRX630;
        else if (cpu == QLatin1String("RX63T"))
            o.para.CPUType = kCpuRX63T;
        else
            throw UsageError{QStringLiteral("--cpu must be RX231, RX630 or RX63T")};
    }
    if (p.isSet(QStringLiteral("rom-size"))) {
        const QString size = p.value(QStringLiteral("rom-size")).toUpper();
        o.para.RomSize = -1;
        for (int i = 0; i < int(std::size(kRomSizes)); ++i)
            if (size == QLatin1String(kRomSizes[i]))
                o.para.RomSize = i;
        if (o.para.RomSize < 0)
            throw UsageError{QStringLiteral("unknown --rom-size: ") + size};
    }
    if (p.isSet(QStringLiteral("freq"))) {
        bool ok = false;
        o.para.Freq = p.value(QStringLiteral("freq")).toFloat(&ok);
        if (!ok || o.para.Freq < 1.0f || o.para.Freq > 50.0f)
            throw UsageError{QStringLiteral("--freq must be a frequency from 1 to 50 MHz")};
    }
    if (p.isSet(QStringLiteral("ratio1")))
        o.para.Teibai1 = quint8(ParseInt(p.value(QStringLiteral("ratio1")), "--ratio1", 1, 255));
    if (p.isSet(QStringLiteral("ratio2")))
        o.para.Teibai2 = quint8(ParseInt(p.value(QStringLiteral("ratio2")), "--ratio2", 1, 255));
    if (p.isSet(QStringLiteral("speed")))
        o.para.Speed = ParseInt(p.value(QStringLiteral("speed")), "--speed", 9600, 115200);
    if (p.isSet(QStringLiteral("reset-wait")))
        o.settings.ResetWait = ParseInt(p.value(QStringLiteral("reset-wait")), "--reset-wait", 0, 60000);
    if (p.isSet(QStringLiteral("udp-port")))
        XPortFrames::SetPort(quint16(ParseInt(p.value(QStringLiteral("udp-port")), "--udp-port", 1, 65535)));
    if (p.isSet(QStringLiteral("socket-timeout")))
        o.socketTimeout = ParseInt(p.value(QStringLiteral("socket-timeout")), "--socket-timeout", 1, 600000);
    return o;
}

// A controller set up as the main window sets up its own: built-in image first, then the settings;
// `image`, when given, then replaces the buffer as a dropped file would have.
std::unique_ptr<TFlashWrRXCont> MakeController(const Options& o, ConsoleUi& ui,
                                               const QByteArray* image = nullptr) {
    auto cont = std::make_unique<TFlashWrRXCont>(nullptr, &ui, tagMCUPara{}, &ui);
    cont->DispDebugInfo = o.debug;
    cont->DispTxInfo = o.tx;
    cont->DispRecInfo = o.rx;
    if (o.socketTimeout > 0)
        cont->SocketTimeout = o.socketTimeout;
    cont->LoadImageData(EmbeddedFirmwareImage());
    cont->MCUPara = o.para;
    cont->SetTarget(o.para.CPUType, o.para.RomSize);
    if (image)
        cont->LoadImageData(*image);
    return cont;
}

// Loads a firmware file as a dropped file would be; false when it did not load.
bool LoadFile(TFlashWrRXCont& cont, ConsoleUi& ui, const QString& path) {
    const bool ok = cont.LoadImageFile(path);  // an unreadable file throws
    ui.AddLog(ok ? QStringLiteral("OK: Read ROM Data") : QStringLiteral("NG: Read ROM Data"), 1);
    return ok;
}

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

struct HostResult {
    QString host;
    bool ok = false;
    QString failedStage;
    double seconds = 0;
};

HostResult RunHost(const Options& o, ConsoleUi& ui, const QString& host, const QByteArray* image) {
    HostResult r;
    QElapsedTimer clock;
    clock.start();
    // As the connection dialog proposes it: 9004 in a 192.x.x.x network, 10777 anywhere else.
    const int port = o.port > 0 ? o.port : (QHostAddress(host).toIPv4Address() >> 24 == 192 ? 9004 : 10777);
    r.host = QStringLiteral("%1:%2").arg(host).arg(port);
    auto cont = MakeController(o, ui, image);
    tagTCPIPPara para;
    para.IPMode = 0;
    para.CPortNum = port;
    para.IPAddr = host;
    ui.SetConnection(para, o.rewrite);
    // A failed check reports itself (message or log lines); the update is then not tried.
    cont->CheckRW();
    if (!cont->RWCheckOK) {
        r.failedStage = QStringLiteral("check");
    } else if (o.command == QLatin1String("check")) {
        r.ok = true;
    } else {
        ui.ClearFailedStage();
        const FirmUpdateResult u = RunFirmUpdate(*cont, ui, o.settings);
        r.ok = u.ran && u.ok;
        if (!u.ran)
            r.failedStage = QStringLiteral("image");
        else if (!r.ok)
            r.failedStage = ui.FailedStage().isEmpty() ? QString::number(u.ErrStage) : ui.FailedStage();
    }
    r.seconds = clock.elapsed() / 1000.0;
    return r;
}

// The stage column holds Japanese names: pad it by display columns, as the stage result lines are.
QString StageColumn(const QString& stage) {
    return StageResultLine(stage, true).chopped(4);
}

void PrintSummary(const QList<HostResult>& results) {
    QString table = QStringLiteral("\n%1  %2  %3  %4\n")
                        .arg(QStringLiteral("host"), -21)
                        .arg(QStringLiteral("result"), -6)
                        .arg(StageColumn(QStringLiteral("stage")))
                        .arg(QStringLiteral("time"));
    for (const HostResult& r : results) {
        table += QStringLiteral("%1  %2  %3  %4s\n")
                     .arg(r.host, -21)
                     .arg(r.ok ? QStringLiteral("OK") : QStringLiteral("NG"), -6)
                     .arg(StageColumn(r.ok ? QStringLiteral("-") : r.failedStage))
                     .arg(r.seconds, 0, 'f', 1);
    }
    fputs(table.toUtf8().constData(), stdout);
}

int RunHosts(const Options& o, ConsoleUi& ui) {
    // A file for the update is loaded once, before any R/W is touched: one that does not load
    // stops the run instead of letting the built-in image be written in its place.
    QByteArray image;
    if (!o.image.isEmpty()) {
        auto cont = MakeController(o, ui);
        if (!LoadFile(*cont, ui, o.image))
            return kExitNg;
        image = cont->ImageBuffer;
    }
    QList<HostResult> results;
    for (const QString& host : o.hosts)
        results.append(RunHost(o, ui, host, o.image.isEmpty() ? nullptr : &image));
    if (results.size() > 1)
        PrintSummary(results);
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
    ConsoleUi ui(stdout, stderr, isatty(fileno(stdout)) != 0);
    try {
        const Options o = ParseOptions(QCoreApplication::arguments());
        ui.SetDebugDisplay(o.debug);
        const int code = o.command == QLatin1String("image") ? RunImage(o, ui) : RunHosts(o, ui);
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
