#pragma once

// The text pieces both firmware file parsers share: hexadecimal digits, one line read by character
// position, the split of a file into lines, and where a checked record may go.

#include <QByteArrayView>
#include <QtGlobal>

#include <array>
#include <cstring>

// The image a file is loaded into: byte i holds address romStart + i.
struct ImageSpan {
    quint32 romStart = 0;
    quint32 romEnd = 0xFFFFFFFFu;
    quint8* data = nullptr;
    qsizetype size = 0;  // bytes the buffer holds; nothing is ever written past them
};

// What one file did to the image.
struct ImageParseResult {
    bool failed = false;      // a wrong checksum or a record out of range: the load fails
    bool outOfRange = false;  // parsing stopped at a record outside the image
    quint64 total = 0;        // data bytes written
};

namespace ImageText {

namespace detail {
constexpr std::array<quint8, 256> MakeDigitTable() {
    std::array<quint8, 256> t{};
    for (int c = '0'; c <= '9'; ++c) t[c] = quint8(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) t[c] = quint8(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c) t[c] = quint8(c - 'a' + 10);
    return t;
}
inline constexpr std::array<quint8, 256> kDigit = MakeDigitTable();
}  // namespace detail

// Value of one hexadecimal digit (either case); any other character counts 0.
inline quint8 DigitValue(char c) {
    return detail::kDigit[quint8(c)];
}

// Value of a hexadecimal text. Every character takes a digit's place, one that is not a digit adds
// nothing; an empty text is 0 and more than eight digits wrap at 32 bits.
inline quint32 HexToInt(QByteArrayView text) {
    quint32 value = 0;
    for (char c : text) value = value * 16u + DigitValue(c);
    return value;
}

// One line of a file, read by character position counted from 1. A field that reaches past the end
// of the line reads only the characters that are there, so a short line reads as zeros.
class RecordLine {
  public:
    explicit RecordLine(QByteArrayView line) : m_p(line.data()), m_len(line.size()) {}
    char At(qsizetype pos) const { return pos >= 1 && pos <= m_len ? m_p[pos - 1] : '\0'; }
    // Hexadecimal value of up to `n` characters from position `pos`.
    quint32 Field(qsizetype pos, int n) const {
        if (pos < 1 || pos > m_len)
            return 0;
        return HexToInt(QByteArrayView(m_p + pos - 1, qMin<qsizetype>(n, m_len - pos + 1)));
    }
    // The two digits at `pos` and `pos` + 1: one byte.
    quint8 Byte(qsizetype pos) const {
        if (pos >= 1 && pos < m_len)
            return quint8(DigitValue(m_p[pos - 1]) << 4 | DigitValue(m_p[pos]));
        return quint8(Field(pos, 2));
    }
    // `count` bytes from position `pos` into `out`, adding each to `sum`; returns the position
    // after them.
    qsizetype Bytes(qsizetype pos, int count, quint8* out, quint8& sum) const {
        if (pos >= 1 && pos - 1 + 2 * qsizetype(count) <= m_len) {
            // The whole field is on the line: no bounds to test per digit.
            const char* p = m_p + pos - 1;
            for (int i = 0; i < count; ++i, p += 2) {
                out[i] = quint8(DigitValue(p[0]) << 4 | DigitValue(p[1]));
                sum = quint8(sum + out[i]);
            }
            return pos + 2 * qsizetype(count);
        }
        for (int i = 0; i < count; ++i, pos += 2) {
            out[i] = Byte(pos);
            sum = quint8(sum + out[i]);
        }
        return pos;
    }

  private:
    const char* m_p;
    qsizetype m_len;
};

// Calls `onLine(QByteArrayView)` for every line of a file's text until it returns false. A line ends
// at LF, CR LF or CR alone; a final line end does not start another line; a UTF-8 byte-order mark is
// skipped.
template <class OnLine>
void ForEachLine(QByteArrayView text, OnLine&& onLine) {
    const char* p = text.data();
    const char* const end = p + text.size();
    if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
        p += 3;
    if (p == end)
        return;
    const auto next = [end](const char* from, char c) {
        const void* found = std::memchr(from, c, size_t(end - from));
        return found ? static_cast<const char*>(found) : end;
    };
    // The next LF and the next CR, each searched again only once passed, so a file that uses only
    // one of them is not searched to its end for the other at every line.
    const char* lf = next(p, '\n');
    const char* cr = next(p, '\r');
    while (p < end) {
        if (lf < p)
            lf = next(p, '\n');
        if (cr < p)
            cr = next(p, '\r');
        const char* stop = qMin(lf, cr);
        if (!onLine(QByteArrayView(p, stop - p)))
            return;
        p = stop == end ? end : stop + (stop == cr && stop + 1 < end && stop[1] == '\n' ? 2 : 1);
    }
}

// Writes one checked record: inside the image it is copied and counted; outside, a record whose
// address has bits 8 to 19 all set is passed over (a band some tools emit that the R/W ignores), any
// other stops the load as out of range. A record that starts inside but runs past the end of the
// image (or of the buffer) is out of range too. Returns false when parsing must stop.
bool StoreRecord(const ImageSpan& image, ImageParseResult& result, quint32 address, const quint8* data,
                 int count);

}  // namespace ImageText
