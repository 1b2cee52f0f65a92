/*
 * Checks whether this program can take the device servers' UDP configuration port, and words the
 * message shown when another program holds it, naming that program when the system reports one.
 */
#include "UdpPort.h"

#include <QUdpSocket>

#include "CliText.h"
#include "platform/Platform.h"
#include "proto/XPortFrames.h"
#include "xport/ConfigurationPort.h"
#include "xport/ConfigurationPortGuard.h"

namespace UdpPort {

bool Free() {
    QUdpSocket socket;
    ConfigurationPort port(&socket);
    // Acquiring fails while another program holds the port; a success is released at once, so the
    // check leaves nothing held.
    if (!port.Acquire(0))
        return false;
    port.Release();
    return true;
}

QString HeldMessage(bool touched) {
    const quint16 port = XPortFrames::Port();
    const QString holder = ConfigurationPortGuard::PortHolder(port);
    const QString what = touched ? Cli::tr("the R/W's speed change failed") : Cli::tr("no R/W was touched");
    // An empty holder means the system named no program, so the text points at other copies of
    // this tool instead.
    QString text = holder.isEmpty()
                       ? Cli::tr(
                             "UDP port %1 is held by another program, so no device server's serial speed "
                             "can be changed (%2). Close the other program (another vq7update or "
                             "vq7update-cli) and run again.")
                             .arg(port)
                             .arg(what)
                       : Cli::tr(
                             "UDP port %1 is held by another program (%2), so no device server's serial "
                             "speed can be changed (%3). Let it end, or close it, and run again.")
                             .arg(port)
                             .arg(holder, what);
    // Where the system itself may stand in the way, say so too.
    const QString hint = Platform::UdpBlockedHint(port);
    // The platform's hint, when there is one, follows the message after a single space.
    return hint.isEmpty() ? text : text + QLatin1Char(' ') + hint;
}

}  // namespace UdpPort
