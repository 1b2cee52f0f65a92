#include "CliOptions.h"

#include <QCommandLineParser>

#include <cstdio>
#include <cstdlib>

#include "proto/XPortFrames.h"
#include "rollout/HostList.h"

namespace {

const char* const kRomSizes[] = {"4K",   "8K",   "12K",  "16K",  "24K",  "32K",  "48K", "64K",  "96K", "128K",
                                 "192K", "256K", "320K", "384K", "512K", "768K", "1M",  "1.5M", "2M"};
constexpr int kMaxParallel = 64;
constexpr int kMaxHosts = 100000;  // for --canary and --max-failures: beyond any line

// A host list that cannot be read is bad usage.
template <typename Read>
QList<HostEntry> UsageOnError(const Read& read) {
    try {
        return read();
    } catch (const HostListError& e) {
        throw UsageError{e.text};
    }
}

int ParseInt(const QString& text, const char* what, int lo, int hi) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < lo || v > hi)
        throw UsageError{
            QStringLiteral("%1 must be a number from %2 to %3").arg(QLatin1String(what)).arg(lo).arg(hi)};
    return v;
}

}  // namespace

Options ParseOptions(const QStringList& args) {
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "VQ7 firmware update from the command line.\n\n"
        "Commands:\n"
        "  check --host A [--port P]          find the R/W and check its model\n"
        "  update --host A [--host B ...]      check, then update every R/W (in turn, or N at once)\n"
        "         [--hosts FILE] [--retry-failed REPORT.csv] [--parallel N]\n"
        "         [--canary N] [--max-failures K] [--expect-version TEXT [--force]] [--dry-run]\n"
        "         [--port P] [--image FILE] [--rewrite] [--no-resume] [--log-dir DIR]\n"
        "         [--report FILE.csv]\n"
        "  journal [--host A] [--port P] [--json]  the last update of each device server\n"
        "  image FILE [--out FILE.bin]         load a .HEX/.MOT file over the built-in image\n"
        "  scan RANGE... [--check] ...         find the device servers (scan --help)\n\n"
        "Ctrl+C: no further R/W is started and the running ones finish their update; a second Ctrl+C\n"
        "stops at once (the running R/Ws are then left in their boot program).\n\n"
        "Exit status: 0 every R/W OK (or skipped by --expect-version), 1 some R/W NG, 2 bad usage or\n"
        "a file that cannot be read or written, 3 the run stopped before every R/W was tried\n"
        "(Ctrl+C, --canary, --max-failures)."));
    p.addHelpOption();
    p.addVersionOption();
    p.addPositionalArgument(QStringLiteral("command"), QStringLiteral("check, update, journal or image"));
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
         QStringLiteral("Re-write mode: recover an R/W whose last update failed (one host).")},
        {QStringLiteral("no-resume"),
         QStringLiteral("update: do not re-write an R/W that a cut-off update left in its boot program.")},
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
        {QStringLiteral("hosts"),
         QStringLiteral("update: also the R/Ws listed in this file, one address or address:port a line."),
         QStringLiteral("FILE")},
        {QStringLiteral("retry-failed"),
         QStringLiteral("update: also the R/Ws of an earlier --report whose row is not OK or SKIP."),
         QStringLiteral("REPORT.csv")},
        {QStringLiteral("parallel"),
         QStringLiteral("update: check and update up to N R/Ws at once (default 1: one after another)."),
         QStringLiteral("N")},
        {QStringLiteral("canary"),
         QStringLiteral("update: the first N R/Ws first; the others only when all N ended OK."),
         QStringLiteral("N")},
        {QStringLiteral("max-failures"), QStringLiteral("update: start no further R/W once K R/Ws ended NG."),
         QStringLiteral("K")},
        {QStringLiteral("expect-version"),
         QStringLiteral("update: skip R/Ws already at this ROM version; every updated R/W must read it "
                        "back."),
         QStringLiteral("TEXT")},
        {QStringLiteral("force"),
         QStringLiteral("update: with --expect-version, update R/Ws already at it; with --retry-failed, "
                        "retry with another image than the report's.")},
        {QStringLiteral("dry-run"),
         QStringLiteral("update: check every R/W (reachable, model, version) and write nothing.")},
        {QStringLiteral("log-dir"),
         QStringLiteral("One log file per R/W in this directory: every line, with timestamps."),
         QStringLiteral("DIR")},
        {QStringLiteral("report"),
         QStringLiteral("Write one CSV row per R/W to this file (UTF-8 with a byte-order mark)."),
         QStringLiteral("FILE.csv")},
        {QStringLiteral("json"), QStringLiteral("journal: the records as a JSON array.")},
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
        throw UsageError{QStringLiteral("a command is needed: check, update, journal or image")};
    o.command = pos.first();
    const bool update = o.command == QLatin1String("update");
    const bool journal = o.command == QLatin1String("journal");
    int port = -1;
    if (p.isSet(QStringLiteral("port")))
        port = ParseInt(p.value(QStringLiteral("port")), "--port", 1, 65535);
    if (o.command == QLatin1String("image")) {
        if (pos.size() != 2)
            throw UsageError{QStringLiteral("image takes one file")};
        o.imageArg = pos.at(1);
    } else if (o.command != QLatin1String("check") && !update && !journal) {
        throw UsageError{QStringLiteral("unknown command: ") + o.command};
    } else if (pos.size() != 1) {
        throw UsageError{QStringLiteral("unexpected argument: ") + pos.at(1)};
    } else if (journal) {
        const QStringList hosts = p.values(QStringLiteral("host"));
        if (hosts.size() > 1)
            throw UsageError{QStringLiteral("journal takes one --host")};
        if (!hosts.isEmpty() && (o.journalHost = Ipv4(hosts.first())).isEmpty())
            throw UsageError{QStringLiteral("not an IPv4 address: ") + hosts.first()};
        o.journalPort = qMax(port, 0);
        o.json = p.isSet(QStringLiteral("json"));
    } else {
        for (const QString& h : p.values(QStringLiteral("host"))) {
            const QString address = Ipv4(h);
            if (address.isEmpty())
                throw UsageError{QStringLiteral("not an IPv4 address: ") + h};
            o.hosts.append({address, PortFor(address, port)});
        }
        if (p.isSet(QStringLiteral("hosts")))
            o.hosts += UsageOnError([&] { return ReadHostsFile(p.value(QStringLiteral("hosts")), port); });
        o.retryFailed = p.value(QStringLiteral("retry-failed"));
        if (!o.retryFailed.isEmpty())
            o.hosts += UsageOnError([&] { return ReadRetryHosts(o.retryFailed); });
        // A retry of a report whose R/Ws all ended well has nothing to do, which is no mistake.
        if (o.hosts.isEmpty() && o.retryFailed.isEmpty())
            throw UsageError{QStringLiteral("--host is needed")};
        if (o.command == QLatin1String("check") && o.hosts.size() > 1)
            throw UsageError{QStringLiteral("check takes one --host")};
        // Two runs on one device server would fight over its link and its configuration port.
        QStringList seen;
        for (const HostEntry& h : o.hosts) {
            if (seen.contains(h.address))
                throw UsageError{QStringLiteral("the same address twice: ") + h.address};
            seen << h.address;
        }
    }
    // Options that mean something to one command only.
    const auto only = [&](const QString& command, std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (o.command != command && p.isSet(QLatin1String(name)))
                throw UsageError{QStringLiteral("--%1 is for %2").arg(QLatin1String(name), command)};
    };
    only(QStringLiteral("update"), {"retry-failed", "parallel", "canary", "max-failures", "expect-version",
                                    "force", "dry-run", "no-resume"});
    only(QStringLiteral("journal"), {"json"});
    o.image = p.value(QStringLiteral("image"));
    o.out = p.value(QStringLiteral("out"));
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
    if (p.isSet(QStringLiteral("parallel")))
        o.parallel = ParseInt(p.value(QStringLiteral("parallel")), "--parallel", 1, kMaxParallel);
    if (p.isSet(QStringLiteral("canary")))
        o.policy.canary = ParseInt(p.value(QStringLiteral("canary")), "--canary", 1, kMaxHosts);
    if (p.isSet(QStringLiteral("max-failures")))
        o.policy.maxFailures =
            ParseInt(p.value(QStringLiteral("max-failures")), "--max-failures", 1, kMaxHosts);
    if (p.isSet(QStringLiteral("expect-version"))) {
        o.policy.expectVersion = p.value(QStringLiteral("expect-version")).trimmed();
        if (o.policy.expectVersion.isEmpty())
            throw UsageError{QStringLiteral("--expect-version needs a version")};
    }
    o.policy.force = p.isSet(QStringLiteral("force"));
    if (o.policy.force && o.policy.expectVersion.isEmpty() && o.retryFailed.isEmpty())
        throw UsageError{QStringLiteral("--force goes with --expect-version or --retry-failed")};
    o.policy.dryRun = p.isSet(QStringLiteral("dry-run"));
    o.logDir = p.value(QStringLiteral("log-dir"));
    o.report = p.value(QStringLiteral("report"));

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
    // For tests against the simulator, which needs none of the fixed pauses the device server and
    // the MCU need: all of them this long, the reset wait too unless it is given.
    bool testPauses = false;
    const int testPauseMs = qEnvironmentVariableIntValue("VQ7_TEST_PAUSE_MS", &testPauses);
    if (testPauses && testPauseMs >= 0) {
        o.testPauseMs = testPauseMs;
        if (!p.isSet(QStringLiteral("reset-wait")))
            o.settings.ResetWait = testPauseMs;
    }
    return o;
}
