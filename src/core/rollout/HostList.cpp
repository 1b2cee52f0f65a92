/*
 * Reads the hosts a rollout works on. Each non-empty line of a hosts file, cut at '#', is an IPv4
 * address with an optional :port, and any other line stops the read with a HostListError naming
 * the file and the line. When no port is given, PortFor chooses one from the first octet.
 * ReadRetryHosts takes the unfinished hosts from an earlier report instead.
 */
#include "rollout/HostList.h"

#include <QFile>
#include <QHostAddress>

#include "controller/ConnectStep.h"
#include "rollout/ReportFile.h"
#include "rollout/Rollout.h"

QString Ipv4(const QString& text) {
    const QHostAddress a(text.trimmed());
    return a.protocol() == QAbstractSocket::IPv4Protocol ? a.toString() : QString();
}

int PortFor(const QString& address, int port) {
    if (port > 0)
        return port;
    return QHostAddress(address).toIPv4Address() >> 24 == 192 ? kDevicePort192 : kDevicePort;
}

QList<HostEntry> ReadHostsFile(const QString& path, int defaultPort) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        throw HostListError{Rollout::tr("cannot read %1: %2").arg(path, f.errorString())};
    QList<HostEntry> hosts;
    int lineNo = 0;
    while (!f.atEnd()) {
        ++lineNo;
        const QString line = QString::fromUtf8(f.readLine()).section(QLatin1Char('#'), 0, 0).trimmed();
        if (line.isEmpty())
            continue;
        const QString address = Ipv4(line.section(QLatin1Char(':'), 0, 0));
        const QString portText = line.section(QLatin1Char(':'), 1);
        bool ok = true;
        // A defaultPort of 0 or less leaves the choice to PortFor.
        const int port = portText.isEmpty() ? defaultPort : portText.toInt(&ok);
        if (address.isEmpty() || line.count(QLatin1Char(':')) > 1 || !ok ||
            (!portText.isEmpty() && (port < 1 || port > 65535)))
            throw HostListError{Rollout::tr("%1:%2: not an IPv4 address or address:port: %3")
                                    .arg(path)
                                    .arg(lineNo)
                                    .arg(line)};
        hosts.append({address, PortFor(address, port)});
    }
    return hosts;
}

QList<HostEntry> ReadRetryHosts(const QString& path) {
    ReportRecord record;
    QList<HostEntry> hosts;
    QString error;
    if (!record.Read(path, error))
        throw HostListError{error};
    if (!record.Unfinished(hosts, error))
        throw HostListError{path + QLatin1Char(':') + error};
    return hosts;
}
