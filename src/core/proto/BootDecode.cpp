/*
 * Turns the boot program's inquiry answers into log lines. Each decoder builds a Reader over the
 * frame and checks Has before each Take. When the counts in the answer claim more than the data
 * holds, the output simply stops early. StatusText and ErrorText map codes to text through
 * switches, and FormatMhz formats the frequency lines.
 */
#include "proto/BootDecode.h"

#include "proto/HexText.h"

namespace {

// Reads the answer's data bytes in order and refuses to go past what was received. The data end
// where the size byte says (or earlier, when less came): the checksum is never read as data.
class Reader {
public:
    // With len 10 and size byte 5, m_len is 7: data bytes 2 to 6, checksum byte 7 left out. With
    // fewer than 2 bytes the size is unknown, and since reading starts at 2, Has fails for any
    // read.
    Reader(const quint8* frame, int len)
        : m_frame(frame), m_len(len >= 2 ? qMin(len, 2 + frame[1]) : len) {}
    // A negative count is refused, and so is any read past m_len.
    bool Has(int n) const { return n >= 0 && m_pos + n <= m_len; }
    quint32 Take(int n) {
        quint32 v = 0;
        // Big-endian: Take(2) over bytes 0x0C 0x80 gives 0x0C80. At most 4 bytes fit the quint32.
        for (int i = 0; i < n; ++i) v = v << 8 | m_frame[m_pos++];
        return v;
    }
    QString TakeText(int n) {
        QString s;
        // Each byte becomes one Latin-1 character.
        for (int i = 0; i < n; ++i) s += QChar(m_frame[m_pos++]);
        return s;
    }

private:
    const quint8* m_frame;
    int m_len;
    int m_pos = 2;  // data starts after the response code and the size
};

QString Dec(quint32 v) { return QString::number(v); }

}  // namespace

namespace BootDecode {

QStringList SupportDevice(const quint8* frame, int len) {
    Reader r(frame, len);
    QStringList lines;
    if (!r.Has(1)) return lines;
    lines << QStringLiteral("デバイス数: ") + Dec(r.Take(1));
    // At most two records are shown, whatever the device count says.
    for (int record = 0; record < 2; ++record) {
        if (!r.Has(1)) break;
        const int c = int(r.Take(1));
        // c counts the 4-byte device code plus the name: c = 12 gives an 8-byte name. Below 4, the
        // name is empty but the code is still read.
        const int nameLen = qMax(0, c - 4);
        // The whole record is checked before any line is added, so a cut-off record adds nothing.
        if (!r.Has(4 + nameLen)) break;
        lines << QStringLiteral("文字数: ") + Dec(quint32(c));
        lines << QStringLiteral("デバイスコード: ") + r.TakeText(4);
        lines << QStringLiteral("品名: ") + r.TakeText(nameLen);
    }
    return lines;
}

QStringList ClockMode(const quint8* frame, int len) {
    Reader r(frame, len);
    if (!r.Has(1)) return {};
    return {QStringLiteral("クロックモード: ") + Dec(r.Take(1))};
}

QStringList MulRatio(const quint8* frame, int len) {
    Reader r(frame, len);
    QStringList lines;
    if (!r.Has(1)) return lines;
    const quint32 clocks = r.Take(1);
    lines << QStringLiteral("クロック数: ") + Dec(clocks);
    // Each clock needs its kinds byte; the ratios stop at the data's end even inside a clock.
    for (quint32 i = 0; i < clocks && r.Has(1); ++i) {
        const quint32 kinds = r.Take(1);
        lines << QStringLiteral("逓倍比種類: ") + Dec(kinds);
        for (quint32 k = 0; k < kinds && r.Has(1); ++k) lines << QStringLiteral("逓倍比: ") + Dec(r.Take(1));
    }
    return lines;
}

QStringList OpFreq(const quint8* frame, int len) {
    Reader r(frame, len);
    QStringList lines;
    if (!r.Has(1)) return lines;
    const quint32 clocks = r.Take(1);
    lines << QStringLiteral("クロック数: ") + Dec(clocks);
    for (quint32 i = 0; i < clocks && r.Has(4); ++i) {
        // Both values are in units of 0.01 MHz: 3200 shows as "32.00", 50 as ".50".
        const quint32 lo = r.Take(2);
        const quint32 hi = r.Take(2);
        lines << QStringLiteral("最小周波数: ") + FormatMhz(lo / 100.0) + QStringLiteral("MHz");
        lines << QStringLiteral("最大周波数: ") + FormatMhz(hi / 100.0) + QStringLiteral("MHz");
    }
    return lines;
}

QStringList AreaList(const quint8* frame, int len) {
    Reader r(frame, len);
    QStringList lines;
    if (!r.Has(1)) return lines;
    const quint32 areas = r.Take(1);
    lines << QStringLiteral("領域数: ") + Dec(areas);
    // Areas are numbered from 1, and each area needs its full 8 address bytes.
    for (quint32 i = 1; i <= areas && r.Has(8); ++i) {
        lines << Dec(i) + QStringLiteral("--------------------------");
        lines << QStringLiteral("領域先頭アドレス: 0x") + Hex8(r.Take(4));
        lines << QStringLiteral("領域最終アドレス: 0x") + Hex8(r.Take(4));
    }
    return lines;
}

QStringList ProgSize(const quint8* frame, int len) {
    Reader r(frame, len);
    if (!r.Has(2)) return {};
    return {QStringLiteral("書き込みサイズ: ") + Dec(r.Take(2))};
}

QStringList DataArea(const quint8* frame, int len) {
    Reader r(frame, len);
    if (!r.Has(1)) return {};
    // Any byte other than 0x21 reads as the second text.
    return {r.Take(1) == 0x21 ? QStringLiteral("データ領域あり") : QStringLiteral("データ領域なし")};
}

QStringList DataAreaInfo(const quint8* frame, int len) {
    Reader r(frame, len);
    QStringList lines;
    if (!r.Has(1)) return lines;
    lines << QStringLiteral("領域数: ") + Dec(r.Take(1));
    // Only one pair of addresses is read, whatever the area count says.
    if (r.Has(8)) {
        lines << QStringLiteral("データ領域先頭アドレス: 0x") + Hex8(r.Take(4));
        lines << QStringLiteral("データ領域最終アドレス: 0x") + Hex8(r.Take(4));
    }
    return lines;
}

QStringList BootStatus(const quint8* frame, int len) {
    Reader r(frame, len);
    QStringList lines;
    // Status and error are read independently: a one-byte answer gives only the status line.
    if (r.Has(1)) lines << QStringLiteral("ステータス: ") + StatusText(quint8(r.Take(1)));
    if (r.Has(1)) lines << QStringLiteral("エラー: ") + ErrorText(quint8(r.Take(1)));
    return lines;
}

QStringList Sum(const quint8* frame, int len) {
    Reader r(frame, len);
    if (!r.Has(4)) return {};
    return {QStringLiteral("サムチェック: 0x") + Hex8(r.Take(4))};
}

QStringList LockBitStatus(quint8 status) {
    return {QStringLiteral("ステータス: ") + Dec(status),
            (status & 0x40) ? QStringLiteral("アンロック状態") : QStringLiteral("ロック状態")};
}

QString StatusText(quint8 status) {
    switch (status) {
        case 0x11: return QStringLiteral("デバイス選択待ち");
        case 0x12: return QStringLiteral("クロックモード選択待ち");
        case 0x13: return QStringLiteral("ビットレート選択待ち");
        case 0x1F: return QStringLiteral("書き込み消去ホストコマンド待ち状態への遷移待ち（ビットレート選択完了）");
        case 0x31: return QStringLiteral("ユーザ領域の消去中/ユーザブート領域の消去中");
        case 0x3F: return QStringLiteral("書き込み消去ホストコマンド待ち");
        case 0x4F: return QStringLiteral("書き込みデータ受信待ち");
        case 0x5F: return QStringLiteral("消去ブロック指定待ち");
        default: return QStringLiteral("????");
    }
}

QString ErrorText(quint8 error) {
    switch (error) {
        case 0x00: return QStringLiteral("エラーなし");
        case 0x11: return QStringLiteral("サムチェックエラー");
        case 0x21: return QStringLiteral("デバイスコード不一致エラー");
        case 0x22: return QStringLiteral("クロックモード不一致エラー");
        case 0x24: return QStringLiteral("ビットレート選択不可エラー");
        case 0x25: return QStringLiteral("入力周波数エラー");
        case 0x26: return QStringLiteral("逓倍比エラー");
        case 0x27: return QStringLiteral("動作周波数エラー");
        case 0x29: return QStringLiteral("ブロック番号エラー");
        case 0x2A: return QStringLiteral("アドレスエラー");
        case 0x2B: return QStringLiteral("データ長エラー");
        case 0x51: return QStringLiteral("消去エラー");
        case 0x52: return QStringLiteral("未消去エラー");
        case 0x53: return QStringLiteral("書き込みエラー");
        case 0x54: return QStringLiteral("選択処理エラー");
        case 0x80: return QStringLiteral("コマンドエラー");
        case 0xFF: return QStringLiteral("ビットレート合わせ込み確認エラー");
        default: return QStringLiteral("????");
    }
}

QString FormatMhz(double mhz) {
    QString s = QString::number(mhz, 'f', 2);
    // Only values from 0 up to 1 lose their leading zero: "0.50" becomes ".50".
    if (s.startsWith(QLatin1String("0."))) s.remove(0, 1);
    return s;
}

}  // namespace BootDecode
