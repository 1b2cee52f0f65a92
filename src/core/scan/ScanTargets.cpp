/*
 * Turns typed ranges and hosts-file lines into the sorted, duplicate-free list of IPv4 addresses a
 * scan asks. ParseRange reads one text as a single address, an A/N block or an A-B range; Add
 * checks that range's bounds and size and merges it in; AddHostsFile feeds each line to Add and
 * stops at the first bad one. Check is meant to run once all ranges are in, before the scan.
 */
#include "scan/ScanTargets.h"

#include <QFile>
#include <QHostAddress>

#include <algorithm>

namespace {

constexpr quint32 kMulticastFirst = 0xE0000000u;  // 224.0.0.0: from here on no device server's address
constexpr int kOwnAddressesUpTo = 30;             // a /31 or /32 has no network or broadcast address

// Plain dotted decimal only: names and the shortened forms inet_aton takes ("10.1") are refused.
bool ParseAddress(const QString& text, quint32* address) {
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    quint32 value = 0;
    for (const QString& part : parts) {
        bool ok = false;
        const uint octet = part.toUInt(&ok);
        // The digit and length tests refuse forms toUInt may take, such as a sign or "0001".
        if (!ok || octet > 255 || part.isEmpty() || part.size() > 3 || !part.at(0).isDigit())
            return false;
        value = (value << 8) | octet;
    }
    *address = value;
    return true;
}

}  // namespace

bool ScanTargets::ParseRange(const QString& text, quint32* first, quint32* last) {
    const QString t = text.trimmed();
    const qsizetype slash = t.indexOf(QLatin1Char('/'));
    const qsizetype dash = t.indexOf(QLatin1Char('-'));
    if (slash >= 0) {
        quint32 base = 0;
        bool ok = false;
        const QString prefixText = t.mid(slash + 1);
        const int prefix = prefixText.toInt(&ok);
        if (!ParseAddress(t.left(slash), &base) || !ok || prefix < 0 || prefix > 32 ||
            !prefixText.at(0).isDigit())
            return false;
        const quint32 mask = prefix == 0 ? 0 : ~quint32(0) << (32 - prefix);
        *first = base & mask;
        *last = *first | ~mask;
        // The /24 example then becomes .1 to .254; a /31 or /32 keeps every address.
        if (prefix <= kOwnAddressesUpTo) {
            ++*first;
            --*last;
        }
        return true;
    }
    if (dash >= 0) {
        const QString to = t.mid(dash + 1).trimmed();
        if (!ParseAddress(t.left(dash), first))
            return false;
        if (to.contains(QLatin1Char('.')))
            return ParseAddress(to, last) && *first <= *last;
        // The last octet only.
        bool ok = false;
        const uint octet = to.toUInt(&ok);
        if (!ok || octet > 255 || to.isEmpty() || !to.at(0).isDigit())
            return false;
        *last = (*first & 0xFFFFFF00u) | octet;
        return *first <= *last;
    }
    if (!ParseAddress(t, first))
        return false;
    *last = *first;
    return true;
}

bool ScanTargets::Add(const QString& range, QString* error) {
    quint32 first = 0, last = 0;
    if (!ParseRange(range, &first, &last)) {
        *error = tr("not an address, a block (A/N) or a range (A-B): %1").arg(range);
        return false;
    }
    if (first >> 24 == 0 || last >= kMulticastFirst) {
        *error = tr("no device server can have an address in %1").arg(range);
        return false;
    }
    // Counted in 64 bits so a whole-range size cannot overflow; the range counts in full even
    // where its addresses are already held.
    if (qint64(last) - qint64(first) + 1 + m_addresses.size() > kMaxForced) {
        *error = tr("more than %1 addresses: %2").arg(kMaxForced).arg(range);
        return false;
    }
    QList<quint32> added;
    added.reserve(qsizetype(last - first + 1));
    // The 64-bit counter keeps a++ from wrapping when last is the top address.
    for (quint64 a = first; a <= last; ++a) added << quint32(a);
    QList<quint32> merged;
    merged.reserve(m_addresses.size() + added.size());
    // Both lists are ascending, so set_union keeps the order and drops addresses already present.
    std::set_union(m_addresses.cbegin(), m_addresses.cend(), added.cbegin(), added.cend(),
                   std::back_inserter(merged));
    m_addresses = std::move(merged);
    return true;
}

bool ScanTargets::AddHostsFile(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = tr("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    int lineNo = 0;
    while (!f.atEnd()) {
        ++lineNo;
        // Text from the first '#' on is dropped; a byte-order mark at the start of the file is
        // removed below.
        QString line = QString::fromUtf8(f.readLine()).section(QLatin1Char('#'), 0, 0).trimmed();
        if (line.startsWith(QChar(0xFEFF)))
            line.remove(0, 1);
        if (line.isEmpty())
            continue;
        // An update hosts file's port means nothing to the configuration port.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon >= 0)
            line.truncate(colon);
        QString why;
        if (!Add(line, &why)) {
            *error = QStringLiteral("%1:%2: %3").arg(path).arg(lineNo).arg(why);
            return false;
        }
    }
    return true;
}

bool ScanTargets::Check(bool force, QString* error) const {
    if (m_addresses.isEmpty()) {
        *error = tr("no address to scan");
        return false;
    }
    if (!force && Count() > kMaxUnforced) {
        *error = tr("%1 addresses are more than a /22 holds (%2)").arg(Count()).arg(kMaxUnforced);
        return false;
    }
    return true;
}
