/*
 * Runs the `scan` command. It parses its own command line, asks each address for its X-Port
 * configuration over UDP, can then search for the R/W behind each device server found, and reports
 * the rows as a table, JSON, CSV or a hosts file. RunScan drives DeviceScanner and then RwChecker
 * through one XPortSharedEndpoint and one QEventLoop that each of them quits on Finished. The
 * scan's rows are sorted before the check, and the checker's targets are built from them in the
 * same order, so a check result's index names its row. Progress goes to standard error, leaving
 * standard output for the results. The first Ctrl+C cancels and lets running searches restore
 * their device servers; the second exits at once.
 */
#include "ScanCommand.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "CliOptions.h"
#include "CliText.h"
#include "UdpPort.h"
#include "controller/TFlashWrRXCont.h"
#include "platform/InterruptWatcher.h"
#include "proto/CsvText.h"
#include "proto/XPortFrames.h"
#include "rollout/HostList.h"
#include "scan/DeviceScanner.h"
#include "scan/RwChecker.h"
#include "xport/XPortSharedEndpoint.h"

namespace {

// Upper bound for --parallel.
constexpr int kMaxParallel = 64;
// The first positional argument; IsScanCommand compares against it.
const QString kCommand = QStringLiteral("scan");

// One device server of the table: what the scan found and, with --check, what is behind it.
struct Row {
    FoundServer server;
    // Empty when the server was not checked: no --check, or an interrupt during the scan.
    std::optional<RwCheckResult> rw;
};

// Shared by IsScanCommand and ParseScanOptions, so both accept the same options.
void AddScanOptions(QCommandLineParser& p) {
    p.setApplicationDescription(Cli::tr(
        "Finds the X-Port device servers among the addresses: each is asked the read-only configuration\n"
        "query on UDP port 30718 (paced, one retry); nothing is written to a device server. RANGE is an\n"
        "address (192.168.1.20), a block (192.168.1.0/24) or a range (192.168.1.10-40 or\n"
        "192.168.1.10-192.168.1.40). More than a /22 (1024 addresses) needs --force.\n\n"
        "--check then searches the R/W behind each device server found, as the program's start-up\n"
        "search does (19200, 38400, 9600 and 115200 bit/s); a device server without an R/W is set back\n"
        "to the serial speed it had.\n\n"
        "Exit status: 0 device servers found, 1 none found (or one could not be set back to its speed),\n"
        "2 bad usage, a file that cannot be written or the UDP port held elsewhere, 3 Ctrl+C."));
    p.addHelpOption();
    p.addPositionalArgument(QStringLiteral("scan"), Cli::tr("the command"));
    p.addPositionalArgument(QStringLiteral("RANGE"), Cli::tr("addresses to ask"), QStringLiteral("RANGE..."));
    p.addOptions({
        {QStringLiteral("hosts"),
         Cli::tr("Also the addresses of this file: one range or address[:port] a line (repeatable)."),
         QStringLiteral("FILE")},
        {QStringLiteral("force"), Cli::tr("Scan more than a /22.")},
        {QStringLiteral("check"), Cli::tr("Search the R/W behind each device server found.")},
        {QStringLiteral("parallel"), Cli::tr("--check: search up to N device servers at once (default 8)."),
         QStringLiteral("N")},
        {QStringLiteral("port"),
         Cli::tr("--check: device servers' TCP port (default 9004 for 192.x.x.x, else 10777)."),
         QStringLiteral("P")},
        {QStringLiteral("csv"), Cli::tr("Write the rows to this CSV file."), QStringLiteral("FILE")},
        {QStringLiteral("json"), Cli::tr("The rows as a JSON array on standard output, no table.")},
        {QStringLiteral("write-hosts"),
         Cli::tr("Write a hosts file for update --hosts: the device servers found (with --check: "
                 "those with an R/W)."),
         QStringLiteral("FILE")},
        {QStringLiteral("udp-port"), Cli::tr("Device servers' UDP configuration port (default 30718)."),
         QStringLiteral("PORT")},
        {QStringLiteral("socket-timeout"), Cli::tr("--check: connect time-out in ms (default 10000)."),
         QStringLiteral("MS")},
        {QStringLiteral("debug"), Cli::tr("--check: every log line of each search.")},
    });
}

void Put(FILE* f, const QString& text) {
    fputs(text.toUtf8().constData(), f);
    fflush(f);
}

QString OrDash(const QString& text) {
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// What --check found behind a device server, in a few words.
QString RwText(const Row& r) {
    if (!r.rw)
        return Cli::tr("not checked");
    if (r.rw->found)
        return QStringLiteral("%1 %2 %3")
            .arg(OrDash(r.rw->model), OrDash(r.rw->romVersion))
            .arg(r.rw->bitRate);
    // With a negative selector the text names no speed and says nothing of setting one back.
    if (r.server.selector < 0)
        return Cli::tr("no R/W");
    return r.rw->putBack ? Cli::tr("no R/W (set back to %1)").arg(r.server.SpeedText())
                         : Cli::tr("no R/W (NOT set back to %1)").arg(r.server.SpeedText());
}

QString Table(const QList<Row>& rows, bool check) {
    // A negative width in arg() pads on the right, so the columns line up. trimmed() drops the
    // trailing padding, and the R/W column is added only with --check.
    const auto line = [check](const QStringList& f) {
        QString text = QStringLiteral("%1  %2  %3  %4  %5")
                           .arg(f.at(0), -15)
                           .arg(f.at(1), -12)
                           .arg(f.at(2), -3)
                           .arg(f.at(3), -8)
                           .arg(f.at(4), -17);
        if (check)
            text += QStringLiteral("  ") + f.at(5);
        return text.trimmed() + QLatin1Char('\n');
    };
    QString table = line({QStringLiteral("address"), QStringLiteral("speed"), QStringLiteral("ID"),
                          QStringLiteral("firmware"), QStringLiteral("MAC"), QStringLiteral("R/W")});
    for (const Row& r : rows)
        table += line({r.server.AddressText(), r.server.SpeedText(), OrDash(r.server.id),
                       OrDash(r.server.firmware), OrDash(r.server.mac), RwText(r)});
    return table;
}

QString Csv(const QList<Row>& rows, bool check) {
    QStringList head = {QStringLiteral("address"), QStringLiteral("speed"),    QStringLiteral("selector"),
                        QStringLiteral("id"),      QStringLiteral("firmware"), QStringLiteral("mac")};
    // rw_speed is filled only when an R/W was found, and speed_set_back only when none was found;
    // the other one stays empty.
    if (check)
        head += {QStringLiteral("rw"), QStringLiteral("model"), QStringLiteral("rom_version"),
                 QStringLiteral("rw_speed"), QStringLiteral("speed_set_back")};
    QString text = CsvLine(head);
    for (const Row& r : rows) {
        QStringList f = {r.server.AddressText(),
                         QString::number(r.server.BitRate()),
                         QString::number(r.server.selector),
                         r.server.id,
                         r.server.firmware,
                         r.server.mac};
        if (check && r.rw)
            f += {r.rw->found ? QStringLiteral("yes") : QStringLiteral("no"), r.rw->model, r.rw->romVersion,
                  r.rw->found ? QString::number(r.rw->bitRate) : QString(),
                  r.rw->found ? QString() : (r.rw->putBack ? QStringLiteral("yes") : QStringLiteral("no"))};
        text += CsvLine(f);
    }
    return text;
}

QByteArray Json(const QList<Row>& rows) {
    QJsonArray array;
    for (const Row& r : rows) {
        // speed is JSON null when BitRate() is not positive. The rw object appears only for a
        // checked server, with model, rom_version and speed when an R/W was found, otherwise with
        // speed_set_back.
        QJsonObject o{{QStringLiteral("address"), r.server.AddressText()},
                      {QStringLiteral("speed"), r.server.BitRate() > 0 ? QJsonValue(r.server.BitRate())
                                                                       : QJsonValue(QJsonValue::Null)},
                      {QStringLiteral("selector"), r.server.selector},
                      {QStringLiteral("id"), r.server.id},
                      {QStringLiteral("firmware"), r.server.firmware},
                      {QStringLiteral("mac"), r.server.mac}};
        if (r.rw) {
            QJsonObject rw{{QStringLiteral("found"), r.rw->found}};
            if (r.rw->found) {
                rw.insert(QStringLiteral("model"), r.rw->model);
                rw.insert(QStringLiteral("rom_version"), r.rw->romVersion);
                rw.insert(QStringLiteral("speed"), r.rw->bitRate);
            } else {
                rw.insert(QStringLiteral("speed_set_back"), r.rw->putBack);
            }
            o.insert(QStringLiteral("rw"), rw);
        }
        array.append(o);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

// The hosts file `update --hosts` reads: the device servers found, with --check only those with an
// R/W; the others as comments, so that the file says why they are missing.
QString HostsFile(const QList<Row>& rows) {
    QString text =
        QStringLiteral("# vq7update-cli scan, %1\n").arg(QDateTime::currentDateTime().toString(Qt::ISODate));
    for (const Row& r : rows) {
        // A checked server without an R/W is written as a comment, and an unchecked one stays a
        // host line.
        if (r.rw && !r.rw->found)
            text += QStringLiteral("# %1  no R/W\n").arg(r.server.AddressText());
        else
            text += r.server.AddressText() + QLatin1Char('\n');
    }
    return text;
}

// Replaces `path` whole; false with `error` set when it could not be written.
bool WriteWhole(const QString& path, const QByteArray& content, QString* error) {
    QSaveFile f(path);
    // A short write counts as failure. Until commit() the target is untouched, so a failure leaves
    // the old file in place.
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size() || !f.commit()) {
        *error = Cli::tr("cannot write %1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

// Redrawn in place on a terminal; nothing otherwise (standard output stays for the table).
class Progress {
  public:
    explicit Progress(bool terminal) : m_terminal(terminal) {}
    // Erases any progress text left on the line, so later output does not start after it.
    ~Progress() { Clear(); }
    void Show(const QString& text) {
        if (!m_terminal)
            return;
        // Carriage return and erase-to-end-of-line, so each progress text overwrites the last one.
        Put(stderr, QStringLiteral("\r\x1b[K") + text);
        m_shown = true;
    }
    void Clear() {
        if (m_shown)
            Put(stderr, QStringLiteral("\r\x1b[K"));
        m_shown = false;
    }
    // A line of its own above the progress line.
    void Line(const QString& text) {
        // Writes even when not on a terminal, so debug lines and the interrupt note always reach
        // standard error.
        Clear();
        Put(stderr, text + QLatin1Char('\n'));
    }

  private:
    bool m_terminal;
    bool m_shown = false;
};

}  // namespace

bool IsScanCommand(const QStringList& args) {
    QCommandLineParser p;
    AddScanOptions(p);
    // Options that scan does not know make the parse fail. In that case the second argument
    // decides, the first being the program name.
    if (!p.parse(args))
        return args.value(1) == kCommand;
    return p.positionalArguments().value(0) == kCommand;
}

ScanOptions ParseScanOptions(const QStringList& args) {
    QCommandLineParser p;
    AddScanOptions(p);
    if (!p.parse(args))
        throw UsageError{p.errorText()};
    // --help prints and exits 0 before any range is checked.
    if (p.isSet(QStringLiteral("help"))) {
        Put(stdout, p.helpText());
        std::exit(kExitOk);
    }
    ScanOptions o;
    QString error;
    // mid(1) drops the "scan" positional itself.
    const QStringList ranges = p.positionalArguments().mid(1);
    for (const QString& range : ranges)
        if (!o.targets.Add(range, &error))
            throw UsageError{error};
    for (const QString& file : p.values(QStringLiteral("hosts")))
        if (!o.targets.AddHostsFile(file, &error))
            throw UsageError{error};
    // Check fails both for no targets and for too many without --force. Count() tells the two
    // apart for the message.
    if (!o.targets.Check(p.isSet(QStringLiteral("force")), &error))
        throw UsageError{o.targets.Count() > 0 ? Cli::tr("%1: give --force to scan them all").arg(error)
                                               : Cli::tr("scan needs a RANGE or --hosts FILE")};
    o.check = p.isSet(QStringLiteral("check"));
    o.json = p.isSet(QStringLiteral("json"));
    o.debug = p.isSet(QStringLiteral("debug"));
    o.csv = p.value(QStringLiteral("csv"));
    o.writeHosts = p.value(QStringLiteral("write-hosts"));
    if (p.isSet(QStringLiteral("parallel")))
        o.parallel = ParseInt(p.value(QStringLiteral("parallel")), "--parallel", 1, kMaxParallel);
    if (p.isSet(QStringLiteral("port")))
        o.port = ParseInt(p.value(QStringLiteral("port")), "--port", 1, 65535);
    // Sets the port for every later use of XPortFrames::Port(), including the check's speed
    // changes.
    if (p.isSet(QStringLiteral("udp-port")))
        XPortFrames::SetPort(quint16(ParseInt(p.value(QStringLiteral("udp-port")), "--udp-port", 1, 65535)));
    if (p.isSet(QStringLiteral("socket-timeout")))
        o.socketTimeout = ParseInt(p.value(QStringLiteral("socket-timeout")), "--socket-timeout", 1, 600000);
    bool testPauses = false;
    // Applies only when the variable parses as an integer and is not negative. Otherwise
    // o.testPauseMs keeps its default.
    const int testPauseMs = qEnvironmentVariableIntValue("VQ7_TEST_PAUSE_MS", &testPauses);
    if (testPauses && testPauseMs >= 0)
        o.testPauseMs = testPauseMs;
    return o;
}

int RunScan(const ScanOptions& o, bool terminal) {
    QElapsedTimer wall;
    wall.start();
    Progress progress(terminal);
    // One endpoint for the scan and the speed changes of the check after it.
    XPortSharedEndpoint endpoint;
    // Fails when another program holds the UDP port. The scan then exits with status 2 before
    // anything is sent.
    if (!endpoint.Start()) {
        Put(stderr, QStringLiteral("vq7update-cli: ") + UdpPort::HeldMessage(false) + QLatin1Char('\n'));
        return kExitUsage;
    }
    DeviceScanner scanner;
    scanner.SetEndpoint(&endpoint);
    RwChecker checker(&endpoint);
    QEventLoop loop;
    bool interrupted = false;
    InterruptWatcher interrupts;
    interrupts.Start();
    QObject::connect(&interrupts, &InterruptWatcher::Interrupted, &loop, [&](int count) {
        interrupted = true;
        // _Exit skips every destructor, so a device server in the middle of a search may keep its
        // changed speed.
        if (count > 1)
            std::_Exit(kExitStopped);  // the running searches are left where they are
        // Cancelling makes the scanner emit Finished, which quits the loop. checker.Cancel() also
        // stops a check that has not yet started from going on.
        if (scanner.IsRunning())
            scanner.Cancel();
        checker.Cancel();
        progress.Line(
            Cli::tr("interrupted: the running searches finish and set their device servers' speeds back "
                    "(Ctrl+C again stops at once)"));
    });

    QObject::connect(&scanner, &DeviceScanner::Progress, &loop, [&](int settled, int total) {
        progress.Show(Cli::tr("scan: %1 of %2 addresses done, %3 device servers answered")
                          .arg(settled)
                          .arg(total)
                          .arg(scanner.Found().size()));
    });
    QObject::connect(&scanner, &DeviceScanner::Finished, &loop, &QEventLoop::quit);
    // Start may end without leaving the scanner running. exec() is skipped then, so the loop never
    // waits for a Finished that has already been emitted.
    scanner.Start(o.targets.Addresses());
    if (scanner.IsRunning())
        loop.exec();
    progress.Clear();

    QList<Row> rows;
    for (const FoundServer& s : scanner.Found()) rows.append({s, std::nullopt});
    // Sorted by address, so the table, the files and the checker's indexes all follow the same
    // order.
    std::sort(rows.begin(), rows.end(),
              [](const Row& a, const Row& b) { return a.server.address < b.server.address; });

    bool allSetBack = true;
    // No check after an interrupt during the scan, or when nothing answered.
    if (o.check && !rows.isEmpty() && !interrupted) {
        QList<RwCheckTarget> targets;
        for (const Row& r : rows)
            targets.append(
                {r.server.AddressText(), PortFor(r.server.AddressText(), o.port), r.server.selector});
        // Runs for each controller the checker makes: a socket time-out of 0 keeps the
        // controller's own, and a negative pause keeps the normal pauses.
        checker.SetSetup([&o](TFlashWrRXCont& c) {
            c.DispDebugInfo = o.debug;
            if (o.socketTimeout > 0)
                c.SocketTimeout = o.socketTimeout;
            if (o.testPauseMs >= 0)
                c.ShortenPauses(o.testPauseMs);
        });
        int done = 0;
        // `i` indexes rows because `targets` was built from rows in order.
        QObject::connect(&checker, &RwChecker::Checked, &loop, [&](int i, const RwCheckResult& r) {
            rows[i].rw = r;
            ++done;
            if (o.debug)
                for (const QString& line : r.log)
                    progress.Line(rows.at(i).server.AddressText() + QStringLiteral(": ") + line);
            progress.Show(Cli::tr("check: %1 of %2 device servers searched").arg(done).arg(rows.size()));
        });
        QObject::connect(&checker, &RwChecker::Finished, &loop, &QEventLoop::quit);
        progress.Show(Cli::tr("check: searching the R/W behind %1 device servers").arg(rows.size()));
        checker.Start(targets, o.parallel);
        loop.exec();
        progress.Clear();
        // One device server without an R/W that was not set back to its speed makes the exit
        // status 1.
        for (const Row& r : rows)
            if (r.rw && !r.rw->found && !r.rw->putBack)
                allSetBack = false;
    }
    // Stopped only here, because the check's speed changes go through the same endpoint as the
    // scan.
    endpoint.Stop();

    const double seconds = wall.elapsed() / 1000.0;
    const QString summary = Cli::tr("%1 device servers answered of %2 addresses asked (%3 datagrams, %4 s)\n")
                                .arg(rows.size())
                                .arg(scanner.Total())
                                .arg(scanner.DatagramsSent())
                                .arg(seconds, 0, 'f', 1);
    // With --json, standard output holds only the array, and the summary goes to standard error.
    if (o.json) {
        fputs(Json(rows).constData(), stdout);
        Put(stderr, summary);
    } else {
        Put(stdout, Table(rows, o.check) + summary);
    }
    QString error;
    bool written = true;
    // Both files are tried even when the first one fails.
    if (!o.csv.isEmpty() && !WriteWhole(o.csv, Csv(rows, o.check).toUtf8(), &error)) {
        Put(stderr, QStringLiteral("vq7update-cli: ") + error + QLatin1Char('\n'));
        written = false;
    }
    if (!o.writeHosts.isEmpty() && !WriteWhole(o.writeHosts, HostsFile(rows).toUtf8(), &error)) {
        Put(stderr, QStringLiteral("vq7update-cli: ") + error + QLatin1Char('\n'));
        written = false;
    }
    // A file that could not be written (2) outranks an interrupt (3), which outranks no server
    // found or one not set back (1).
    if (!written)
        return kExitUsage;
    if (interrupted)
        return kExitStopped;
    return rows.isEmpty() || !allSetBack ? kExitNg : kExitOk;
}
