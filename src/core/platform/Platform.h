#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>

// The operating-system calls of the desktop program, all in one place. Off Windows the
// Windows-only requests are no-ops or use the nearest desktop equivalent.
namespace Platform {

// One IPv4 address of this PC with its subnet mask. The first octet is the top byte
// (a.b.c.d is a << 24 | b << 16 | c << 8 | d).
struct Ipv4Adapter {
    quint32 address = 0;
    quint32 mask = 0;
    friend bool operator==(const Ipv4Adapter&, const Ipv4Adapter&) = default;
};
using AdapterSource = std::function<QList<Ipv4Adapter>()>;

// Every IPv4 address of the PC in the system's order, loopback included.
QList<Ipv4Adapter> Ipv4Adapters();
// Replaces the system's list (tests and demos hand in the adapters they need); an empty
// function restores it.
void SetAdapterSource(AdapterSource source);

// Asks for the finest timer period the system grants, so that 10 ms sleeps stay short.
// Never released: it lasts as long as the program.
void SetTimerResolution();

// Opens the system's network-connections settings; false when there is none to open.
bool OpenNetworkSettings();

// The program's product version ("1.0.9.1"); empty when it cannot be read.
QString GetProductVersion();

// Lets a program's UTF-8 text read right in a Windows console (cmd.exe, PowerShell): the
// console's output code page is UTF-8 until the program ends. Output into a file or a pipe is
// left alone and stays UTF-8. Called once, first thing in main(); elsewhere it does nothing.
void UseUtf8Console();

// A reader of the program's output that has gone (`| head`, a `| tee` that Ctrl+C ended) makes a
// write fail instead of ending the program (SIGPIPE): the program's exit status stays its run's
// own. For the whole process; nothing to do on Windows, where such a write only fails.
void IgnoreBrokenPipe();

// A process as a refusal names it: "vq7update-cli, PID 1234", or "PID 1234" where the system does
// not give its program's name.
QString ProcessDescription(qint64 pid);

// The process that has local UDP `port` bound (ProcessDescription), where the system tells: empty
// when nobody has, or when its owner is not to be seen from here (another user's process on Linux).
QString UdpPortOwner(quint16 port);

// A log line for when the device server gave no answer on UDP `port`: what on this system may be
// holding the answers back. Empty where nothing usually does.
QString UdpBlockedHint(quint16 port);

// Takes up to `maxBytes` that the system has already received on a connected TCP socket and not yet
// handed to the program, without waiting. The socket's owner never sees them: for throwing away
// late bytes of an earlier answer whose read notification has not come yet (it may come late).
QByteArray TakeReceivedBytes(qintptr socket, int maxBytes);

// Writes what the system still holds of an open file to the disk, so that a power cut of the PC
// cannot take it back. `handle` is the file's descriptor (QFile::handle()). False when it failed.
bool SyncToDisk(int handle);

}  // namespace Platform
