#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QtGlobal>

// The IPv4 addresses a scan asks, from ranges as a user types them:
//   192.168.1.20                one address
//   192.168.1.0/24              a block; its network and broadcast addresses are left out (/30 and wider)
//   192.168.1.10-192.168.1.40   from one address to another, both included
//   192.168.1.10-40             the same, the last octet only
// and from hosts files (one range, or an `update --hosts` line `address:port`, a line; blank lines
// and `#` comments ignored). Each address is kept once, in ascending order.
class ScanTargets {
    Q_DECLARE_TR_FUNCTIONS(ScanTargets)

  public:
    // More addresses than a /22 holds are refused unless forced: a scan of a mistyped block would
    // otherwise send to thousands of addresses that are not the user's.
    static constexpr int kMaxUnforced = 1024;
    // Beyond any local network, forced or not.
    static constexpr qint64 kMaxForced = 65536;

    // Adds one range; false with `error` set when it is not one (nothing is added then).
    bool Add(const QString& range, QString* error);
    // Adds every line of a hosts file; false with `error` naming the file and line.
    bool AddHostsFile(const QString& path, QString* error);
    // Whether the addresses may be asked: none, or too many without `force`, gives false and `error`.
    bool Check(bool force, QString* error) const;

    const QList<quint32>& Addresses() const { return m_addresses; }
    int Count() const { return int(m_addresses.size()); }

    // One range's first and last address; false when `text` is not a range.
    static bool ParseRange(const QString& text, quint32* first, quint32* last);

  private:
    QList<quint32> m_addresses;
};
