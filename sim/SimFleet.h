#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

#include "SimOptions.h"

class QCommandLineParser;

// Many simulated R/Ws in one process, for fleet updates: device k (from 1) listens on the k-th address
// from --listen up (127.0.0.2, 127.0.0.3, ...), each with its own TCP tunnel, its own UDP
// configuration port and its own serial line, on a thread of its own so one device's serial timing
// never waits for another's. Every option applies to every device; `--fault K:OPTION[=VALUE]` gives
// one more option to device K alone; `--no-rw K,L` leaves devices K and L without an R/W and
// `--silent K,L` makes their device servers answer no configuration query.
class SimFleet {
  public:
    static void AddOptions(QCommandLineParser& parser);
    // Every device's options from the whole command line (program name first). `error` receives a
    // message for a value that cannot be used; the list is then empty.
    static QList<SimOptions> DeviceOptions(const QStringList& arguments, QString* error);

    explicit SimFleet(const QList<SimOptions>& devices);
    ~SimFleet();

    // Starts every device; false with ErrorString() when one of them cannot start (the others are
    // stopped again).
    bool Start();
    QString ErrorString() const { return m_error; }
    // One "listening on ..." line per device, after Start().
    QStringList ListeningLines() const;
    // Stops every device, saves the flashes that have a flash-out file and returns each device's
    // exit line (what crossed its serial line). `flashSaved` becomes false when a save failed.
    QStringList Stop(bool* flashSaved);

  private:
    class Device;
    std::vector<std::unique_ptr<Device>> m_devices;
    QString m_error;
};
