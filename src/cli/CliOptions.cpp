/*
 * Turns the arguments of the command-line tool into one Options value, or throws UsageError at the
 * first mistake. ParseOptions declares every option on a QCommandLineParser, answers --help and
 * --version at once, then checks the command and its positional arguments and gathers the R/Ws
 * from --host, --hosts and --retry-failed. Next it rejects options meant for another command, and
 * reads each number through ParseInt with its own range. The CPU parameters are matched against
 * kRomSizes and the device server's speed table. The firmware files are checked last, and
 * VQ7_TEST_PAUSE_MS may then shorten every pause.
 */
#include "CliOptions.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

#include "CliText.h"
#include "ImageCommand.h"
#include "proto/XPortFrames.h"
#include "rollout/HostList.h"

namespace {

// The position of a name here is the value stored in para.RomSize, so the order must not change:
// "256K" is index 11, "4K" index 0.
const char* const kRomSizes[] = {"4K",   "8K",   "12K",  "16K",  "24K",  "32K",  "48K", "64K",  "96K", "128K",
                                 "192K", "256K", "320K", "384K", "512K", "768K", "1M",  "1.5M", "2M"};
// Upper bound for --parallel: at most this many R/Ws are checked or updated at once.
constexpr int kMaxParallel = 64;
constexpr int kMaxHosts = 100000;  // for --canary and --max-failures: beyond any line

// A host list that cannot be read is bad usage, about a file: --help cannot help with it.
template <typename Read>
QList<HostEntry> UsageOnError(const Read& read) {
    // The read runs exactly once. Only a HostListError becomes a UsageError; any other exception
    // passes through unchanged.
    try {
        return read();
    } catch (const HostListError& e) {
        throw UsageError{e.text, false};
    }
}

// The names in table order, comma-separated, for both the --rom-size help text and its error
// message.
QString RomSizesText() {
    QStringList sizes;
    for (const char* size : kRomSizes) sizes << QLatin1String(size);
    return sizes.join(QStringLiteral(", "));
}

}  // namespace

// Bounds are inclusive. Text that is not a number or overflows an int leaves ok false and gets the
// same message. For example, "0" for --parallel (1 to 64) throws "--parallel must be a number from
// 1 to 64".
int ParseInt(const QString& text, const char* what, int lo, int hi) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < lo || v > hi)
        throw UsageError{
            Cli::tr("%1 must be a number from %2 to %3").arg(QLatin1String(what)).arg(lo).arg(hi)};
    return v;
}

// The extension is checked before the file exists, and without regard to case: "FW.HEX" passes,
// "fw.bin" fails even when present. Only a missing file carries false, like the host-list errors.
void CheckFirmwareFile(const QString& option, const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("hex") && suffix != QLatin1String("mot"))
        throw UsageError{
            Cli::tr("%1 %2: reads .hex (Intel HEX) and .mot (Motorola S-record) files").arg(option, path)};
    if (!QFileInfo(path).isFile())
        throw UsageError{Cli::tr("cannot read %1: no such file").arg(path), false};
}

// Order matters. Parser errors, help and version come first, then command and hosts, then
// per-command options, numbers and CPU settings, and files last. Every check throws, so only the
// first mistake is reported.
Options ParseOptions(const QStringList& args) {
    QCommandLineParser p;
    p.setApplicationDescription(Cli::tr(
        "VQ7 firmware update from the command line.\n\n"
        "Commands:\n"
        "  check --host A [--port P]          find the R/W and check its model\n"
        "  update --host A [--host B ...]      check, then update every R/W (in turn, or N at once)\n"
        "         [--hosts FILE] [--retry-failed REPORT.csv] [--parallel N]\n"
        "         [--canary N] [--max-failures K] [--expect-version TEXT [--force]] [--dry-run]\n"
        "         [--port P] [--image FILE] [--rewrite] [--no-resume] [--log-dir DIR]\n"
        "         [--report FILE.csv]\n"
        "  journal [--host A] [--port P] [--json]  the last update of each device server\n"
        "  image FILE [--out FILE]             load a .hex/.mot file over the built-in image\n"
        "  image --builtin --out FILE          the built-in image as a file (.mot, .hex or .bin)\n"
        "  scan RANGE... [--check] ...         find the device servers (scan --help)\n\n"
        "Ctrl+C: no further R/W is started and the running ones finish their update; a second Ctrl+C\n"
        "stops at once (the running R/Ws are then left in their boot program).\n\n"
        "Exit status: 0 every R/W OK (or skipped by --expect-version), 1 some R/W NG, 2 bad usage or\n"
        "a file that cannot be read or written, 3 the run stopped before every R/W was tried\n"
        "(Ctrl+C, --canary, --max-failures)."));
    p.addHelpOption();
    p.addVersionOption();
    p.addPositionalArgument(QStringLiteral("command"), Cli::tr("check, update, journal or image"));
    p.addOptions({
        {QStringLiteral("host"), Cli::tr("Device server IPv4 address (repeatable for update)."),
         QStringLiteral("A")},
        {QStringLiteral("port"), Cli::tr("Device server TCP port (default 9004 for 192.x.x.x, else 10777)."),
         QStringLiteral("P")},
        {QStringLiteral("image"), Cli::tr("Firmware file (.hex or .mot) instead of the built-in image."),
         QStringLiteral("FILE")},
        {QStringLiteral("rewrite"),
         Cli::tr("Re-write mode: recover an R/W whose last update failed (one host).")},
        {QStringLiteral("no-resume"),
         Cli::tr("update: do not re-write an R/W that a cut-off update left in its boot program.")},
        {QStringLiteral("out"),
         Cli::tr("image: write the image to this file, as its extension says: .mot, .hex or .bin."),
         QStringLiteral("FILE")},
        {QStringLiteral("builtin"), Cli::tr("image: the built-in image instead of a file.")},
        {QStringLiteral("cpu"), Cli::tr("RX231 (default), RX630 or RX63T."), QStringLiteral("CPU")},
        {QStringLiteral("rom-size"), Cli::tr("ROM size: %1 (default 256K).").arg(RomSizesText()),
         QStringLiteral("SIZE")},
        {QStringLiteral("freq"),
         Cli::tr("RX630 and RX63T only: input frequency, 1 to 50 MHz (default 13.56)."),
         QStringLiteral("MHZ")},
        {QStringLiteral("ratio1"),
         Cli::tr("RX630 and RX63T only: multiplication ratio 1, 1 to 255 (default 4)."), QStringLiteral("N")},
        {QStringLiteral("ratio2"),
         Cli::tr("RX630 and RX63T only: multiplication ratio 2, 1 to 255 (default 2)."), QStringLiteral("N")},
        {QStringLiteral("speed"),
         Cli::tr("Boot-mode bit rate, one of the device server's speeds: %1 (default 115200).")
             .arg(XPortSpeedRatesText()),
         QStringLiteral("BPS")},
        {QStringLiteral("reset-wait"),
         Cli::tr("Wait after a reset of the R/W, 0 to 60000 ms (default 1000)."), QStringLiteral("MS")},
        {QStringLiteral("udp-port"), Cli::tr("Device server's UDP configuration port (default 30718)."),
         QStringLiteral("PORT")},
        {QStringLiteral("socket-timeout"), Cli::tr("Connect time-out in ms (default 10000)."),
         QStringLiteral("MS")},
        {QStringLiteral("hosts"),
         Cli::tr("update: also the R/Ws listed in this file, one address or address:port a line."),
         QStringLiteral("FILE")},
        {QStringLiteral("retry-failed"),
         Cli::tr("update: also the R/Ws of an earlier --report whose row is not OK or SKIP."),
         QStringLiteral("REPORT.csv")},
        {QStringLiteral("parallel"),
         Cli::tr("update: check and update up to N R/Ws at once (default 1: one after another)."),
         QStringLiteral("N")},
        {QStringLiteral("canary"),
         Cli::tr("update: the first N R/Ws first; the others only when all N ended OK."),
         QStringLiteral("N")},
        {QStringLiteral("max-failures"), Cli::tr("update: start no further R/W once K R/Ws ended NG."),
         QStringLiteral("K")},
        {QStringLiteral("expect-version"),
         Cli::tr("update: skip R/Ws already at this ROM version; every updated R/W must read it back."),
         QStringLiteral("TEXT")},
        {QStringLiteral("force"), Cli::tr("update: with --expect-version, update R/Ws already at it; with "
                                          "--retry-failed, retry with another image than the report's.")},
        {QStringLiteral("dry-run"),
         Cli::tr("update: check every R/W (reachable, model, version) and write nothing.")},
        {QStringLiteral("log-dir"),
         Cli::tr("One log file per R/W in this directory: every line, with timestamps."),
         QStringLiteral("DIR")},
        {QStringLiteral("report"),
         Cli::tr("Write one CSV row per R/W to this file (UTF-8 with a byte-order mark)."),
         QStringLiteral("FILE.csv")},
        {QStringLiteral("json"), Cli::tr("journal: the records as a JSON array.")},
        {QStringLiteral("debug"), Cli::tr("Debug display: show every log line.")},
        {QStringLiteral("tx"), Cli::tr("With --debug: dump sent bytes.")},
        {QStringLiteral("rx"), Cli::tr("With --debug: dump received bytes.")},
    });
    // An unknown option or an option missing its value fails here, with the parser's own text.
    if (!p.parse(args))
        throw UsageError{p.errorText()};
    // Help is printed and the process exits with kExitOk before any other check. A command line
    // with --help therefore succeeds even when the rest of it is wrong.
    if (p.isSet(QStringLiteral("help"))) {
        fputs(p.helpText().toUtf8().constData(), stdout);
        std::exit(kExitOk);
    }
    // showVersion prints the application version and ends the process, so nothing below runs.
    if (p.isSet(QStringLiteral("version")))
        p.showVersion();

    Options o;
    const QStringList pos = p.positionalArguments();
    if (pos.isEmpty())
        throw UsageError{Cli::tr("a command is needed: check, update, journal or image")};
    // Only the first positional argument names the command. The rest are checked per command
    // below.
    o.command = pos.first();
    const bool update = o.command == QLatin1String("update");
    const bool journal = o.command == QLatin1String("journal");
    // -1 stands for "no --port given". PortFor and ReadHostsFile receive it as is, and the journal
    // branch turns it into 0.
    int port = -1;
    if (p.isSet(QStringLiteral("port")))
        port = ParseInt(p.value(QStringLiteral("port")), "--port", 1, 65535);
    // image needs exactly one file argument without --builtin, and none with it. --builtin also
    // requires --out, since the built-in image has nowhere else to go.
    if (o.command == QLatin1String("image")) {
        o.builtin = p.isSet(QStringLiteral("builtin"));
        if (o.builtin && pos.size() != 1)
            throw UsageError{Cli::tr("image --builtin takes no file")};
        if (o.builtin && !p.isSet(QStringLiteral("out")))
            throw UsageError{Cli::tr("image --builtin needs --out FILE (.mot, .hex or .bin)")};
        if (!o.builtin && pos.size() != 2)
            throw UsageError{Cli::tr("image takes one file, or --builtin")};
        if (!o.builtin)
            o.imageArg = pos.at(1);
    } else if (o.command != QLatin1String("check") && !update && !journal) {
        throw UsageError{Cli::tr("unknown command: %1").arg(o.command)};
    } else if (pos.size() != 1) {
        throw UsageError{Cli::tr("unexpected argument: %1").arg(pos.at(1))};
    } else if (journal) {
        // journal takes at most one host, and it is optional. Ipv4 returning empty marks an
        // address that is not IPv4.
        const QStringList hosts = p.values(QStringLiteral("host"));
        if (hosts.size() > 1)
            throw UsageError{Cli::tr("journal takes one --host")};
        if (!hosts.isEmpty() && (o.journalHost = Ipv4(hosts.first())).isEmpty())
            throw UsageError{Cli::tr("not an IPv4 address: %1").arg(hosts.first())};
        // qMax maps the unset -1 to 0, so journalPort is never negative.
        o.journalPort = qMax(port, 0);
        o.json = p.isSet(QStringLiteral("json"));
    } else {
        // Each --host keeps its order, and its port comes from PortFor with the shared --port
        // value.
        for (const QString& h : p.values(QStringLiteral("host"))) {
            const QString address = Ipv4(h);
            if (address.isEmpty())
                throw UsageError{Cli::tr("not an IPv4 address: %1").arg(h)};
            o.hosts.append({address, PortFor(address, port)});
        }
        // Rows from the hosts file come after the --host entries. A file that cannot be read
        // becomes a usage error through UsageOnError.
        if (p.isSet(QStringLiteral("hosts")))
            o.hosts += UsageOnError([&] { return ReadHostsFile(p.value(QStringLiteral("hosts")), port); });
        // The path is kept in Options as well as used for its rows, since --force below depends on
        // it being set.
        o.retryFailed = p.value(QStringLiteral("retry-failed"));
        if (!o.retryFailed.isEmpty())
            o.hosts += UsageOnError([&] { return ReadRetryHosts(o.retryFailed); });
        // A retry of a report whose R/Ws all ended well has nothing to do, which is no mistake.
        if (o.hosts.isEmpty() && o.retryFailed.isEmpty())
            throw UsageError{Cli::tr("--host is needed")};
        // Checked after all sources are merged, so check with a hosts file of two lines is
        // rejected too.
        if (o.command == QLatin1String("check") && o.hosts.size() > 1)
            throw UsageError{Cli::tr("check takes one --host")};
        // Two runs on one device server would fight over its link and its configuration port.
        QStringList seen;
        for (const HostEntry& h : o.hosts) {
            if (seen.contains(h.address))
                throw UsageError{Cli::tr("the same address twice: %1").arg(h.address)};
            seen << h.address;
        }
    }
    // Options that mean something to one command only.
    const auto only = [&](const QString& command, std::initializer_list<const char*> names) {
        // An option set while another command runs is an error. The options are tested in list
        // order, so the first offending name is the one reported.
        for (const char* name : names)
            if (o.command != command && p.isSet(QLatin1String(name)))
                throw UsageError{Cli::tr("--%1 is for %2").arg(QLatin1String(name), command)};
    };
    only(QStringLiteral("update"), {"retry-failed", "parallel", "canary", "max-failures", "expect-version",
                                    "force", "dry-run", "no-resume"});
    only(QStringLiteral("journal"), {"json"});
    only(QStringLiteral("image"), {"builtin", "out"});
    // Read for every command and checked as a file only at the end.
    o.image = p.value(QStringLiteral("image"));
    o.out = p.value(QStringLiteral("out"));
    // The output format is chosen by the extension, so an unsupported one is refused before
    // anything is written.
    if (!o.out.isEmpty() && ImageFileFormatOf(o.out) == ImageFileFormat::None)
        throw UsageError{Cli::tr("--out %1: the image is written as .mot, .hex or .bin").arg(o.out)};
    // Counted against the merged host list, so one --host plus a one-line hosts file also trips
    // this.
    o.rewrite = p.isSet(QStringLiteral("rewrite"));
    // Re-write mode trusts the user that the R/W waits in its boot program: said of several R/Ws at
    // once it would write into any that do not. A cut-off update is resumed without it.
    if (o.rewrite && o.hosts.size() > 1)
        throw UsageError{QStringLiteral(
            "--rewrite takes one --host: re-write one R/W at a time; an update that was cut off is "
            "resumed by running the same update again without --rewrite (the journal knows it)")};
    o.noResume = p.isSet(QStringLiteral("no-resume"));
    o.debug = p.isSet(QStringLiteral("debug"));
    o.tx = p.isSet(QStringLiteral("tx"));
    o.rx = p.isSet(QStringLiteral("rx"));
    // Without --parallel, the default from Options stays.
    if (p.isSet(QStringLiteral("parallel")))
        o.parallel = ParseInt(p.value(QStringLiteral("parallel")), "--parallel", 1, kMaxParallel);
    // canary and max-failures share one ceiling (kMaxHosts) rather than the actual host count.
    if (p.isSet(QStringLiteral("canary")))
        o.policy.canary = ParseInt(p.value(QStringLiteral("canary")), "--canary", 1, kMaxHosts);
    if (p.isSet(QStringLiteral("max-failures")))
        o.policy.maxFailures =
            ParseInt(p.value(QStringLiteral("max-failures")), "--max-failures", 1, kMaxHosts);
    // Surrounding spaces are cut, so a value of only spaces is treated as no version at all.
    if (p.isSet(QStringLiteral("expect-version"))) {
        o.policy.expectVersion = p.value(QStringLiteral("expect-version")).trimmed();
        if (o.policy.expectVersion.isEmpty())
            throw UsageError{Cli::tr("--expect-version needs a version")};
    }
    // --force alone would change nothing, so it is refused unless one of the two options it
    // modifies is present.
    o.policy.force = p.isSet(QStringLiteral("force"));
    if (o.policy.force && o.policy.expectVersion.isEmpty() && o.retryFailed.isEmpty())
        throw UsageError{Cli::tr("--force goes with --expect-version or --retry-failed")};
    o.policy.dryRun = p.isSet(QStringLiteral("dry-run"));
    o.logDir = p.value(QStringLiteral("log-dir"));
    o.report = p.value(QStringLiteral("report"));

    // Compared in upper case, so "rx63t" selects kCpuRX63T.
    if (p.isSet(QStringLiteral("cpu"))) {
        const QString cpu = p.value(QStringLiteral("cpu")).toUpper();
        if (cpu == QLatin1String("RX231"))
            o.para.CPUType = kCpuRX231;
        else if (cpu == QLatin1String("RX630"))
            o.para.CPUType = kCpuRX630;
        else if (cpu == QLatin1String("RX63T"))
            o.para.CPUType = kCpuRX63T;
        else
            throw UsageError{Cli::tr("--cpu must be RX231, RX630 or RX63T")};
    }
    // RomSize starts at -1 and only an exact match of the upper-cased text overwrites it. "256k"
    // becomes "256K" and gives 11, while "300K" leaves -1 and throws.
    if (p.isSet(QStringLiteral("rom-size"))) {
        const QString size = p.value(QStringLiteral("rom-size")).toUpper();
        o.para.RomSize = -1;
        for (int i = 0; i < int(std::size(kRomSizes)); ++i)
            if (size == QLatin1String(kRomSizes[i]))
                o.para.RomSize = i;
        if (o.para.RomSize < 0)
            throw UsageError{Cli::tr("unknown --rom-size: %1 (one of %2)").arg(size, RomSizesText())};
    }
    // Read as a float, so "13.56" passes and "0.5" or "51" fail. Unlike ParseInt, fractions are
    // allowed.
    if (p.isSet(QStringLiteral("freq"))) {
        bool ok = false;
        o.para.Freq = p.value(QStringLiteral("freq")).toFloat(&ok);
        if (!ok || o.para.Freq < 1.0f || o.para.Freq > 50.0f)
            throw UsageError{Cli::tr("--freq must be a frequency from 1 to 50 MHz")};
    }
    // The range 1 to 255 fits quint8, so the cast never wraps.
    if (p.isSet(QStringLiteral("ratio1")))
        o.para.Teibai1 = quint8(ParseInt(p.value(QStringLiteral("ratio1")), "--ratio1", 1, 255));
    if (p.isSet(QStringLiteral("ratio2")))
        o.para.Teibai2 = quint8(ParseInt(p.value(QStringLiteral("ratio2")), "--ratio2", 1, 255));
    // Any integer is read first, and then only rates that XPortSpeedCodeOf maps to a code of 0 or
    // more are kept. 115200 passes, while 100000 fails even though it is a number.
    if (p.isSet(QStringLiteral("speed"))) {
        bool ok = false;
        o.para.Speed = p.value(QStringLiteral("speed")).toInt(&ok);
        // The device server must follow the MCU to the new rate: only its own speeds can work.
        if (!ok || XPortSpeedCodeOf(o.para.Speed) < 0)
            throw UsageError{
                Cli::tr("--speed must be one of the device server's speeds: %1").arg(XPortSpeedRatesText())};
    }
    // The RX231 takes neither an input frequency nor ratios: its set-up sends fixed ones.
    if (o.para.CPUType == kCpuRX231)
        for (const char* name : {"freq", "ratio1", "ratio2"})
            if (p.isSet(QLatin1String(name)))
                fputs(Cli::tr("vq7update-cli: warning: --%1 is used for RX630 and RX63T only; the RX231 "
                              "takes its own\n")
                          .arg(QLatin1String(name))
                          .toUtf8()
                          .constData(),
                      stderr);
    // Up to one minute. 0 is allowed, meaning no wait after the reset.
    if (p.isSet(QStringLiteral("reset-wait")))
        o.settings.ResetWait = ParseInt(p.value(QStringLiteral("reset-wait")), "--reset-wait", 0, 60000);
    // This takes effect as soon as it is parsed, through XPortFrames, instead of being stored in
    // Options.
    if (p.isSet(QStringLiteral("udp-port")))
        XPortFrames::SetPort(quint16(ParseInt(p.value(QStringLiteral("udp-port")), "--udp-port", 1, 65535)));
    // From 1 ms to ten minutes. Without the option, the Options default stays.
    if (p.isSet(QStringLiteral("socket-timeout")))
        o.socketTimeout = ParseInt(p.value(QStringLiteral("socket-timeout")), "--socket-timeout", 1, 600000);
    // The files last: a mistake in the options above is told first.
    if (!o.image.isEmpty())
        CheckFirmwareFile(QStringLiteral("--image"), o.image);
    // The image command's own file is checked the same way as --image, under the name "image".
    if (!o.imageArg.isEmpty())
        CheckFirmwareFile(QStringLiteral("image"), o.imageArg);
    // For tests against the simulator, which needs none of the fixed pauses the device server and
    // the MCU need: all of them this long, the reset wait too unless it is given.
    bool testPauses = false;
    // An unset or non-numeric variable returns 0 with testPauses false. This is how a deliberate
    // VQ7_TEST_PAUSE_MS=0 (zero pauses) is told apart from no setting.
    const int testPauseMs = qEnvironmentVariableIntValue("VQ7_TEST_PAUSE_MS", &testPauses);
    // A negative value is ignored and the program's own pauses stay.
    if (testPauses && testPauseMs >= 0) {
        o.testPauseMs = testPauseMs;
        // An explicit --reset-wait wins. With VQ7_TEST_PAUSE_MS=5 and no --reset-wait, ResetWait
        // becomes 5 ms.
        if (!p.isSet(QStringLiteral("reset-wait")))
            o.settings.ResetWait = testPauseMs;
    }
    return o;
}
