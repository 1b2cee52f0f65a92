#pragma once

#include <QObject>

#include "SimDeviceServer.h"
#include "SimOptions.h"
#include "SimRw.h"

// The whole simulator: the device server with the R/W behind its serial port, built from one set
// of options. vq7sim runs one; tests run one in-process.
class SimSystem : public QObject {
    Q_OBJECT
  public:
    explicit SimSystem(const SimOptions& options, QObject* parent = nullptr);

    // Loads the flash from the flash-in file (if any), powers the R/W on and starts listening.
    // False with ErrorString() when any of it fails.
    bool Start();
    QString ErrorString() const { return m_error; }

    // Saves the flash to the flash-out file, if there is one.
    bool SaveFlash();

    // What vq7sim tells once the device listens ("listening on ..."), and at its end: what crossed
    // the serial line.
    QString ListeningText();
    QString SummaryText();

    const SimOptions& Options() const { return m_options; }
    SimDeviceServer& Server() { return m_server; }
    SimRw& Rw() { return m_rw; }

  private:
    SimOptions m_options;
    SimDeviceServer m_server;
    SimRw m_rw;
    QString m_error;
};
