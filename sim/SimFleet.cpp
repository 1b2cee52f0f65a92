/*
 * Turns one command line into one SimOptions per device and runs each device on a thread of its
 * own. DeviceOptions parses once for the shared options, checks the fleet options, gathers extra
 * arguments per device from --fault, --no-rw and --silent, then parses the original arguments plus
 * each device's extras again so every device gets a complete SimOptions. Start launches every
 * thread and then blocks on each one's semaphore in turn; Stop quits every event loop first and
 * then waits for each thread, gathering its summary and the result of its flash save.
 */
#include "SimFleet.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QSemaphore>
#include <QThread>

#include "SimSystem.h"

namespace {
const QString kOptDevices = QStringLiteral("devices");
const QString kOptFault = QStringLiteral("fault");
const QString kOptNoRw = QStringLiteral("no-rw");
const QString kOptSilent = QStringLiteral("silent");
// The addresses from 127.0.0.2 up stay inside 127.0.0.0/8.
constexpr int kMaxDevices = 250;

// "dir/flash.bin" -> "dir/flash-3.bin": one file per device from one option.
QString PerDevicePath(const QString& path, int device) {
    // An empty path is an unset option and stays empty for every device.
    if (path.isEmpty())
        return path;
    const QFileInfo info(path);
    // completeSuffix and baseName split at the first dot, so "dir/flash.tar.gz" becomes
    // "dir/flash-3.tar.gz"; a bare "flash.bin" has path ".", giving "./flash-3.bin".
    const QString suffix = info.completeSuffix();
    const QString stem =
        info.path() + QLatin1Char('/') + info.baseName() + QLatin1Char('-') + QString::number(device);
    return suffix.isEmpty() ? stem : stem + QLatin1Char('.') + suffix;
}

// Parses `arguments` with every simulator option; false with `error` set on a usage problem.
bool Parse(QCommandLineParser& parser, const QStringList& arguments, QString* error) {
    // Both option sets go on every parser, the shared one and each device's, because an option
    // left unregistered would make parse fail.
    SimOptions::AddOptions(parser);
    SimFleet::AddOptions(parser);
    // --help and --version are the program's own; they only need to be known here.
    parser.addHelpOption();
    parser.addVersionOption();
    // parse() rather than process(), so a usage error comes back as text instead of ending the
    // program.
    if (parser.parse(arguments))
        return true;
    *error = parser.errorText();
    return false;
}
}  // namespace

void SimFleet::AddOptions(QCommandLineParser& parser) {
    parser.addOption({kOptDevices,
                      QStringLiteral("Simulate this many R/Ws (default 1), each on its own address from "
                                     "--listen up: 127.0.0.2, 127.0.0.3, ..."),
                      QStringLiteral("n"), QStringLiteral("1")});
    parser.addOption({kOptFault,
                      QStringLiteral("Give device K (from 1) alone one more option, for example "
                                     "3:drop-link-at-page=100 or 2:wrong-crc (repeatable)."),
                      QStringLiteral("K:option[=value]")});
    parser.addOption({kOptNoRw,
                      QStringLiteral("Devices K, L, ... (from 1) have no R/W behind their device server: "
                                     "nothing answers on the serial line."),
                      QStringLiteral("K,L,...")});
    parser.addOption({kOptSilent,
                      QStringLiteral("The device servers of devices K, L, ... (from 1) answer no "
                                     "configuration query."),
                      QStringLiteral("K,L,...")});
}

QList<SimOptions> SimFleet::DeviceOptions(const QStringList& arguments, QString* error) {
    QCommandLineParser all;
    if (!Parse(all, arguments, error))
        return {};
    QString problem;
    const SimOptions common = SimOptions::FromParser(all, &problem);
    bool ok = false;
    const int count = all.value(kOptDevices).toInt(&ok);
    // Each check runs only while problem is still empty, so only the first problem found is
    // reported.
    if (problem.isEmpty() && (!ok || count < 1 || count > kMaxDevices))
        problem = QStringLiteral("--devices must be a number from 1 to %1: %2")
                      .arg(kMaxDevices)
                      .arg(all.value(kOptDevices));
    // Device addresses come from adding k-1 to the IPv4 address as a number, so --listen must be
    // IPv4 even for one device.
    if (problem.isEmpty() && common.server.address.protocol() != QAbstractSocket::IPv4Protocol)
        problem = QStringLiteral("--listen must be an IPv4 address for several devices");
    // qMax keeps the list size valid when --devices did not parse; the problem then set stops
    // every later use of extra.
    QList<QStringList> extra(qMax(0, count));
    for (const QString& fault : all.values(kOptFault)) {
        // Without a colon indexOf gives -1 and left(-1) the whole string, which the colon test
        // rejects. "3:drop-link-at-page=100" gives device 3 the argument
        // "--drop-link-at-page=100".
        const int colon = int(fault.indexOf(QLatin1Char(':')));
        const int device = fault.left(colon).toInt(&ok);
        if (problem.isEmpty() && (colon < 0 || !ok || device < 1 || device > count))
            problem = QStringLiteral("--fault needs a device from 1 to %1, a colon and an option: %2")
                          .arg(count)
                          .arg(fault);
        if (problem.isEmpty())
            extra[device - 1] << QStringLiteral("--") + fault.mid(colon + 1);
    }
    // The lists are faults under another name.
    const QList<QPair<QString, QString>> lists = {{kOptNoRw, QStringLiteral("--rw-silent")},
                                                  {kOptSilent, QStringLiteral("--xport-no-answer")}};
    for (const auto& [option, fault] : lists) {
        for (const QString& value : all.values(option)) {
            // "--no-rw 2,5" adds "--rw-silent" to devices 2 and 5; items are trimmed, so "2, 5"
            // works too, and doubled commas are skipped.
            for (const QString& item : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const int device = item.trimmed().toInt(&ok);
                if (problem.isEmpty() && (!ok || device < 1 || device > count))
                    problem = QStringLiteral("--%1 needs devices from 1 to %2: %3")
                                  .arg(option)
                                  .arg(count)
                                  .arg(value);
                if (problem.isEmpty())
                    extra[device - 1] << fault;
            }
        }
    }
    QList<SimOptions> devices;
    for (int k = 1; problem.isEmpty() && k <= count; ++k) {
        QCommandLineParser one;
        // A device's extras are appended at the end, after all the shared arguments.
        if (!Parse(one, arguments + extra[k - 1], &problem))
            break;
        SimOptions o = SimOptions::FromParser(one, &problem);
        o.server.address = QHostAddress(common.server.address.toIPv4Address() + quint32(k - 1));
        // Only paths still equal to the shared option get the "-k" suffix, so a path a device got
        // through --fault is kept as given, and a single device keeps every name as given.
        if (count > 1) {
            for (QString SimServerOptions::*path :
                 {&SimServerOptions::transcriptPath, &SimServerOptions::flashIn, &SimServerOptions::flashOut})
                if (o.server.*path == common.server.*path)
                    o.server.*path = PerDevicePath(o.server.*path, k);
        }
        devices << o;
    }
    if (!problem.isEmpty()) {
        *error = problem;
        return {};
    }
    return devices;
}

// One simulated R/W on a thread of its own: everything of it is made, run and destroyed there.
class SimFleet::Device : public QThread {
  public:
    explicit Device(const SimOptions& options) : m_options(options) {}

    // Waits until the device listens (or could not start).
    bool Started() {
        // Blocks until run() has released m_ready; after that run() no longer writes m_error.
        m_ready.acquire();
        return m_error.isEmpty();
    }
    QString error() const { return m_error; }
    QString listening() const { return m_listening; }
    QString summary() const { return m_summary; }
    bool saved() const { return m_saved; }

  protected:
    void run() override {
        // SimSystem lives on run()'s stack, so it is created, run by exec() and destroyed all on
        // this thread.
        SimSystem sim(m_options);
        sim.Server().Transcript().SetKeepInMemory(false);
        const bool ok = sim.Start();
        if (ok)
            m_listening = QStringLiteral("vq7sim: ") + sim.ListeningText();
        else
            m_error = sim.ErrorString();
        // Released on failure too, so Started() returns for a device that could not start.
        m_ready.release();
        if (!ok)
            return;
        // Runs until Stop calls quit(); the summary and the flash save follow here, still on this
        // thread.
        exec();
        m_summary =
            QStringLiteral("vq7sim: %1: %2").arg(m_options.server.address.toString(), sim.SummaryText());
        m_saved = sim.SaveFlash();
    }

  private:
    SimOptions m_options;
    QSemaphore m_ready;
    QString m_error;
    QString m_listening;
    QString m_summary;
    bool m_saved = true;
};

SimFleet::SimFleet(const QList<SimOptions>& devices) {
    for (const SimOptions& o : devices) m_devices.push_back(std::make_unique<Device>(o));
}

SimFleet::~SimFleet() {
    bool saved = true;
    Stop(&saved);
}

bool SimFleet::Start() {
    // Every thread starts before any is waited on, so devices start side by side; each is still
    // waited for after a failure, and the first failure's message is kept.
    for (auto& d : m_devices) d->start();
    for (auto& d : m_devices)
        if (!d->Started() && m_error.isEmpty())
            m_error = d->error();
    return m_error.isEmpty();
}

QStringList SimFleet::ListeningLines() const {
    QStringList lines;
    for (const auto& d : m_devices) lines << d->listening();
    return lines;
}

QStringList SimFleet::Stop(bool* flashSaved) {
    QStringList lines;
    // quit() goes to every thread before any wait, so they shut down side by side.
    for (auto& d : m_devices) d->quit();
    for (auto& d : m_devices) {
        // Skips threads that were never started; the destructor calls Stop again and waits only on
        // threads that have run.
        if (!d->isRunning() && !d->isFinished())
            continue;
        d->wait();
        // A device that failed to start has no summary and keeps m_saved true, so it adds no line
        // and clears no flag.
        if (!d->summary().isEmpty())
            lines << d->summary();
        *flashSaved = *flashSaved && d->saved();
    }
    return lines;
}
