#include "platform/Platform.h"

#include <QNetworkAddressEntry>
#include <QNetworkInterface>
#include <QProcess>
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

#include <QCoreApplication>
#include <QDir>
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

AdapterSource& Source() {
    static AdapterSource source;
    return source;
}

#ifdef Q_OS_WIN
// The system's IPv4 address table, unsorted: the order the connection dialog shows.
QList<Ipv4Adapter> SystemAdapters() {
    QList<Ipv4Adapter> list;
    ULONG size = 0;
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
    return Source() ? Source()() : SystemAdapters();
}

void SetAdapterSource(AdapterSource source) {
    Source() = std::move(source);
}

void SetTimerResolution() {
#ifdef Q_OS_WIN
    TIMECAPS caps{};
    if (timeGetDevCaps(&caps, sizeof caps) == MMSYSERR_NOERROR)
        timeBeginPeriod(caps.wPeriodMin);
#endif
}

bool OpenNetworkSettings() {
#ifdef Q_OS_WIN
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", L"control.exe", L"ncpa.cpl,,", L"", SW_SHOWNORMAL));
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
    return QStringLiteral(VQ7_PRODUCT_VERSION);
#endif
}

void UseUtf8Console() {
#ifdef Q_OS_WIN
    // 0 without a console; the console keeps its own page after the program, so it gets it back.
    static const UINT previous = GetConsoleOutputCP();
    if (previous != 0 && previous != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        std::atexit([] { SetConsoleOutputCP(previous); });
#endif
}

void IgnoreBrokenPipe() {
#ifndef Q_OS_WIN
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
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
    if (socket < 0)
        return taken;
    char buf[512];
    while (taken.size() < maxBytes) {
        const int want = int(qMin<qsizetype>(sizeof buf, maxBytes - taken.size()));
#ifdef Q_OS_WIN
        // Only what is there: the socket may be in blocking mode for all this code knows.
        u_long ready = 0;
        if (ioctlsocket(SOCKET(socket), FIONREAD, &ready) != 0 || ready == 0)
            break;
        const int got = ::recv(SOCKET(socket), buf, int(qMin<u_long>(ready, u_long(want))), 0);
#else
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
    return ::_commit(handle) == 0;
#else
    return ::fdatasync(handle) == 0;
#endif
}

}  // namespace Platform
