#pragma once

#include <QList>
#include <QString>

#include "rollout/HostResult.h"

// The lists of R/Ws a roll-out can start from, for the command line and the fleet window alike.

// A list that cannot be read: the message names the file (and the line).
struct HostListError {
    QString text;
};

// Plain dotted decimal, as the connection dialog would hand it over; empty when not IPv4.
QString Ipv4(const QString& text);

// `port` when given (> 0), else as the connection dialog proposes it: 9004 in a 192.x.x.x
// network, 10777 anywhere else.
int PortFor(const QString& address, int port);

// The R/Ws of a hosts file: one `address` or `address:port` a line, blank lines and `#` comments
// ignored; `defaultPort` (-1: by address) where no port is given. Throws HostListError naming the
// line.
QList<HostEntry> ReadHostsFile(const QString& path, int defaultPort);

// The R/Ws of an earlier report whose row is neither OK nor SKIP, at the port of their row.
// Throws HostListError when the file cannot be read or is no such report.
QList<HostEntry> ReadRetryHosts(const QString& path);
