/*
 * Gathers the program's operating-system calls, with a Windows branch and a Linux branch for each.
 * The IPv4 adapter list comes from a replaceable source held in a function-local static:
 * Ipv4Adapters asks it first and asks the system only while it is empty. UdpPortOwner finds the
 * process bound to a UDP port and hands its id to ProcessDescription, which also names the holders
 * that NamedGuard reports. The other functions are independent one-shot requests; some change
 * process-wide state (console code page, SIGPIPE handling, timer period).
 */
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
// winsock2.h before windows.h (which would otherwise bring the old winsock.h), then the rest.
#include <winsock2.h>

#include <windows.h>

#include <iphlpapi.h>
#include <mmsystem.h>
#include <shellapi.h>
#include <winver.h>

#include <QtEndian>

#include <io.h>
#include <cstdlib>
#include <string>
#include <vector>
#else
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#endif

namespace Platform {

namespace {

// A function-local static, so it exists on first use from any caller. It stays empty until
// SetAdapterSource fills it.
AdapterSource& Source() {
    static AdapterSource source;
    return source;
}

#ifdef Q_OS_WIN
// The system's IPv4 address table, unsorted: the order the connection dialog shows.
QList<Ipv4Adapter> SystemAdapters() {
    QList<Ipv4Adapter> list;
    ULONG size = 0;
    // The first call, with no table, only asks for the size. Any other result, or a size of 0,
    // gives an empty list.
    if (GetIpAddrTable(nullptr, &size, FALSE) != ERROR_INSUFFICIENT_BUFFER || size == 0)
        return list;
    std::vector<char> buffer(size);
    auto* table = reinterpret_cast<MIB_IPADDRTABLE*>(buffer.data());
    if (GetIpAddrTable(table, &size, FALSE) != NO_ERROR)
        return list;
    // The table holds addresses in network byte order.
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_IPADDRROW& row = table->table[i];
        list.append({qFromBigEndian(quint32(row.dwAddr)), qFromBigEndian(quint32(row.dwMask))});
    }
    return list;
}
#else
QList<Ipv4Adapter> SystemAdapters() {
    QList<Ipv4Adapter> list;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& itf : interfaces) {
        const QList<QNetworkAddressEntry> entries = itf.addressEntries();
        for (const QNetworkAddressEntry& e : entries) {
            // IPv6 entries are skipped; toIPv4Address gives the top-byte-first form directly.
            if (e.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            list.append({e.ip().toIPv4Address(), e.netmask().toIPv4Address()});
        }
    }
    return list;
}
#endif

}  // namespace

QList<Ipv4Adapter> Ipv4Adapters() {
    // An installed source replaces the system's list entirely; the system is not asked.
    return Source() ? Source()() : SystemAdapters();
}

void SetAdapterSource(AdapterSource source) {
    Source() = std::move(source);
}

void SetTimerResolution() {
#ifdef Q_OS_WIN
    TIMECAPS caps{};
    // wPeriodMin is the finest period the system offers. No timeEndPeriod follows, so the request
    // stays in force until the process ends.
    if (timeGetDevCaps(&caps, sizeof caps) == MMSYSERR_NOERROR)
        timeBeginPeriod(caps.wPeriodMin);
#endif
}

bool OpenNetworkSettings() {
#ifdef Q_OS_WIN
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", L"control.exe", L"ncpa.cpl,,", L"", SW_SHOWNORMAL));
    // ShellExecuteW reports success with a value above 32 and failure with 32 or less.
    return result > 32;
#else
    // The desktops' own network panels, most common first.
    struct Panel {
        const char* program;
        const char* argument;
    };
    static const Panel kPanels[] = {
        {"gnome-control-center", "network"},
        {"systemsettings", "kcm_networkmanagement"},
        {"systemsettings5", "kcm_networkmanagement"},
        {"nm-connection-editor", nullptr},
    };
    // Only the first panel found on PATH is started. Its startDetached result is returned as it
    // is, even when false, and the later panels are not tried.
    for (const Panel& p : kPanels) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(p.program));
        if (path.isEmpty())
            continue;
        QStringList args;
        if (p.argument)
            args << QString::fromLatin1(p.argument);
        return QProcess::startDetached(path, args);
    }
    return false;
#endif
}

QString GetProductVersion() {
#ifdef Q_OS_WIN
    const std::wstring path =
        QDir::toNativeSeparators(QCoreApplication::applicationFilePath()).toStdWString();
    DWORD handle = 0;
    // A size of 0 means the executable carries no version resource, or it could not be read.
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size == 0)
        return {};
    std::vector<char> info(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, info.data()))
        return {};
    // Japanese (0x0411), code page 932 (0x03A4): the string table the resource script writes.
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), L"\\StringFileInfo\\041103a4\\ProductVersion", &value, &length) ||
        length == 0)
        return {};
    return QString::fromWCharArray(static_cast<const wchar_t*>(value));
#else
    // VQ7_PRODUCT_VERSION must be defined as a string literal at build time.
    return QStringLiteral(VQ7_PRODUCT_VERSION);
#endif
}

void UseUtf8Console() {
#ifdef Q_OS_WIN
    // 0 without a console; the console keeps its own page after the program, so it gets it back.
    static const UINT previous = GetConsoleOutputCP();
    // Does nothing without a console (0) or when the page is already UTF-8. The restore is
    // registered only after the switch succeeded; the lambda needs no capture because previous is
    // static.
    if (previous != 0 && previous != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        std::atexit([] { SetConsoleOutputCP(previous); });
#endif
}

void IgnoreBrokenPipe() {
#ifndef Q_OS_WIN
    struct sigaction ignore = {};
    // With SIG_IGN, a write to a closed pipe returns EPIPE instead of ending the process.
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
#endif
}

QString ProcessDescription(qint64 pid) {
    QString program;
#ifdef Q_OS_WIN
    // The least access right that still gives the image name. A process that has gone or is denied
    // leaves program empty.
    if (HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid))) {
        wchar_t path[MAX_PATH];
        DWORD size = MAX_PATH;
        // size goes in as the buffer's capacity and comes back as the path's length without its
        // terminator.
        if (::QueryFullProcessImageNameW(process, 0, path, &size))
            program = QFileInfo(QString::fromWCharArray(path, int(size))).fileName();
        ::CloseHandle(process);
    }
#else
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (cmdline.open(QIODevice::ReadOnly))
        program = QFileInfo(QFile::decodeName(cmdline.read(4096).split('\0').value(0))).fileName();
    if (program.isEmpty()) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (comm.open(QIODevice::ReadOnly))
            program = QString::fromLocal8Bit(comm.readAll().trimmed());
    }
#endif
    // pid 1234 with program "vq7update-cli" gives "vq7update-cli, PID 1234"; with no name, "PID
    // 1234".
    return program.isEmpty() ? QStringLiteral("PID %1").arg(pid)
                             : QStringLiteral("%1, PID %2").arg(program).arg(pid);
}

QString UdpPortOwner(quint16 port) {
#ifdef Q_OS_WIN
    ULONG size = 0;
    // AF_INET only, so a socket bound to the port over IPv6 alone is not found.
    if (GetExtendedUdpTable(nullptr, &size, FALSE, AF_INET, UDP_TABLE_OWNER_PID, 0) !=
        ERROR_INSUFFICIENT_BUFFER)
        return {};
    std::vector<char> buffer(size);
    auto* table = reinterpret_cast<MIB_UDPTABLE_OWNER_PID*>(buffer.data());
    if (GetExtendedUdpTable(table, &size, FALSE, AF_INET, UDP_TABLE_OWNER_PID, 0) != NO_ERROR)
        return {};
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_UDPROW_OWNER_PID& row = table->table[i];
        // The port in network byte order in the low 16 bits.
        if (qFromBigEndian(quint16(row.dwLocalPort)) == port && row.dwOwningPid != ::GetCurrentProcessId())
            return ProcessDescription(row.dwOwningPid);
    }
    return {};
#else
    // The sockets bound to the port (their inodes), then the process that has one of them open.
    QSet<QByteArray> sockets;
    // Upper-case hex padded to four digits, as the tables print it: port 9000 gives "2328", port
    // 80 gives "0050".
    const QByteArray hexPort = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
        QFile f(QString::fromLatin1(table));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        f.readLine();  // the heading
        // Columns: sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
        for (QByteArray line = f.readLine(); !line.isEmpty(); line = f.readLine()) {
            const QList<QByteArray> columns = line.simplified().split(' ');
            // Column 1 is "address:port"; column 9 is the inode, wrapped as "socket:[inode]", the
            // form an open descriptor's link shows for a socket.
            if (columns.size() > 9 && columns.at(1).endsWith(':' + hexPort))
                sockets.insert("socket:[" + columns.at(9) + ']');
        }
    }
    if (sockets.isEmpty())
        return {};
    const qint64 self = QCoreApplication::applicationPid();
    // Each numeric directory under /proc is a process; other entries fail toLongLong and are
    // skipped.
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool number = false;
        const qint64 id = pid.toLongLong(&number);
        if (!number || id == self)
            continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        // Another user's process cannot be looked into: the list is empty, and it is passed over.
        const QStringList entries = fds.entryList(QDir::System | QDir::NoDotAndDotDot);
        for (const QString& fd : entries) {
            char target[64];
            const ssize_t n =
                ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target);
            if (n > 0 && sockets.contains(QByteArray(target, int(n))))
                return ProcessDescription(id);
        }
    }
    return {};
#endif
}

QString UdpBlockedHint(quint16 port) {
#ifdef Q_OS_WIN
    // Its first run asks whether the program may use the network; a "no" then drops the answers.
    return QStringLiteral(
               "Windows Defender ファイアウォールが、このプログラムのUDP %1番ポートの通信を"
               "ブロックしている可能性があります。")
        .arg(port);
#else
    Q_UNUSED(port);
    return {};
#endif
}

QByteArray TakeReceivedBytes(qintptr socket, int maxBytes) {
    QByteArray taken;
    // A negative handle means no socket; the result is empty.
    if (socket < 0)
        return taken;
    char buf[512];
    while (taken.size() < maxBytes) {
        // Each read is capped by the buffer and by what is still allowed: with maxBytes 1000, the
        // reads ask for 512, then 488.
        const int want = int(qMin<qsizetype>(sizeof buf, maxBytes - taken.size()));
#ifdef Q_OS_WIN
        // Only what is there: the socket may be in blocking mode for all this code knows.
        u_long ready = 0;
        if (ioctlsocket(SOCKET(socket), FIONREAD, &ready) != 0 || ready == 0)
            break;
        // Asking for no more than FIONREAD reported keeps recv from blocking.
        const int got = ::recv(SOCKET(socket), buf, int(qMin<u_long>(ready, u_long(want))), 0);
#else
        // MSG_DONTWAIT makes this call non-blocking whatever the socket's mode. Nothing waiting
        // returns -1, which ends the loop.
        const auto got = ::recv(int(socket), buf, size_t(want), MSG_DONTWAIT);
#endif
        // 0 is the peer's close: left for the socket's owner to see.
        if (got <= 0)
            break;
        taken.append(buf, qsizetype(got));
    }
    return taken;
}

bool SyncToDisk(int handle) {
#ifdef Q_OS_WIN
    // _commit works on a C runtime descriptor. fdatasync skips metadata that is not needed to read
    // the data back.
    return ::_commit(handle) == 0;
#else
    return ::fdatasync(handle) == 0;
#endif
}

}  // namespace Platform
