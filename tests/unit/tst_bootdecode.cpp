/*
 * Checks the boot-answer decoders, each of which takes an answer from its response code on and
 * returns display lines. The first table builds frames with a placeholder checksum and passes a
 * length that leaves it out. The second passes real frames whole, to show that the frame's size
 * byte, not the buffer end, bounds the data. Counts that claim more than arrived give only the
 * lines read before the shortfall.
 */
#include <QTest>

#include "proto/BootDecode.h"

using Decoder = QStringList (*)(const quint8*, int);
// Lets a decoder function pointer be used as a QTest data column.
Q_DECLARE_METATYPE(Decoder)

namespace {
// An answer frame around `data`: response code, size, data, a checksum byte.
QByteArray Frame(quint8 code, const QByteArray& data) {
    // The last byte is a zero placeholder, not a real sum, and decode() cuts it off, so its value
    // never matters. The size byte is the data length, so two data bytes give 5F 02 3F 00 00.
    return QByteArray(1, char(code)) + char(data.size()) + data + char(0);
}
}  // namespace

class TestBootDecode : public QObject {
    Q_OBJECT
private slots:
    void decode_data() {
        QTest::addColumn<Decoder>("decoder");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QStringList>("lines");

        // A status byte and then an error byte, each turned into one line.
        QTest::newRow("status 3F/00") << Decoder(BootDecode::BootStatus) << Frame(0x5F, QByteArray::fromHex("3F00"))
            << QStringList{QStringLiteral("ステータス: 書き込み消去ホストコマンド待ち"), QStringLiteral("エラー: エラーなし")};
        QTest::newRow("status 20/2A") << Decoder(BootDecode::BootStatus) << Frame(0x5F, QByteArray::fromHex("202A"))
            << QStringList{QStringLiteral("ステータス: ????"), QStringLiteral("エラー: アドレスエラー")};
        QTest::newRow("data area 22") << Decoder(BootDecode::DataArea) << Frame(0x3A, QByteArray::fromHex("22"))
            << QStringList{QStringLiteral("データ領域なし")};
        QTest::newRow("data area 21") << Decoder(BootDecode::DataArea) << Frame(0x3A, QByteArray::fromHex("21"))
            << QStringList{QStringLiteral("データ領域あり")};
        // Clock count 2, then for each clock a kind count and that many ratios: 02 | 02 04 08 | 01
        // 01 gives ratios 4 and 8 for the first clock and 1 for the second.
        QTest::newRow("ratios 02|020408|0101") << Decoder(BootDecode::MulRatio) << Frame(0x32, QByteArray::fromHex("0202040801" "01"))
            << QStringList{QStringLiteral("クロック数: 2"), QStringLiteral("逓倍比種類: 2"), QStringLiteral("逓倍比: 4"),
                           QStringLiteral("逓倍比: 8"), QStringLiteral("逓倍比種類: 1"), QStringLiteral("逓倍比: 1")};
        // Frequencies are 16-bit big-endian values in hundredths of a MHz: 0x0320 = 800 shows
        // 8.00MHz and 0x1900 = 6400 shows 64.00MHz.
        QTest::newRow("freq 0320/1900") << Decoder(BootDecode::OpFreq) << Frame(0x33, QByteArray::fromHex("0103201900"))
            << QStringList{QStringLiteral("クロック数: 1"), QStringLiteral("最小周波数: 8.00MHz"), QStringLiteral("最大周波数: 64.00MHz")};
        // 0x0032 = 50 shows as ".50MHz": the whole part is printed with no leading zero.
        QTest::newRow("freq 0032 shows .50") << Decoder(BootDecode::OpFreq) << Frame(0x33, QByteArray::fromHex("0100320032"))
            << QStringList{QStringLiteral("クロック数: 1"), QStringLiteral("最小周波数: .50MHz"), QStringLiteral("最大周波数: .50MHz")};
        // A count, then for each area a numbered separator line and its start and end addresses.
        QTest::newRow("areas 1") << Decoder(BootDecode::AreaList) << Frame(0x35, QByteArray::fromHex("01FFFC0000FFFFFFFF"))
            << QStringList{QStringLiteral("領域数: 1"), QStringLiteral("1--------------------------"),
                           QStringLiteral("領域先頭アドレス: 0xFFFC0000"), QStringLiteral("領域最終アドレス: 0xFFFFFFFF")};
        // A device count, then for each device a character count whose first four characters are
        // the device code and the rest the name: 9 = "8a02" plus "RX231".
        QTest::newRow("devices") << Decoder(BootDecode::SupportDevice) << Frame(0x30, QByteArray("\x01\x09" "8a02RX231", 11))
            << QStringList{QStringLiteral("デバイス数: 1"), QStringLiteral("文字数: 9"), QStringLiteral("デバイスコード: 8a02"),
                           QStringLiteral("品名: RX231")};
        // Size 0x0100 is printed in decimal as 256.
        QTest::newRow("prog size 0100") << Decoder(BootDecode::ProgSize) << Frame(0x37, QByteArray::fromHex("0100"))
            << QStringList{QStringLiteral("書き込みサイズ: 256")};
        QTest::newRow("sum") << Decoder(BootDecode::Sum) << Frame(0x5B, QByteArray::fromHex("0012ABCD"))
            << QStringList{QStringLiteral("サムチェック: 0x0012ABCD")};
        QTest::newRow("data area info") << Decoder(BootDecode::DataAreaInfo)
            << Frame(0x3B, QByteArray::fromHex("01001000000010FFFF"))
            << QStringList{QStringLiteral("領域数: 1"), QStringLiteral("データ領域先頭アドレス: 0x00100000"),
                           QStringLiteral("データ領域最終アドレス: 0x0010FFFF")};

        // Counts that claim more than the answer holds: what is missing is not shown.
        QTest::newRow("ratios claim 9 clocks") << Decoder(BootDecode::MulRatio) << Frame(0x32, QByteArray::fromHex("0903"))
            << QStringList{QStringLiteral("クロック数: 9"), QStringLiteral("逓倍比種類: 3")};
        // 0xC8 = 200 areas are claimed but only four address bytes follow, so not even the first
        // area's separator is shown.
        QTest::newRow("areas claim 200") << Decoder(BootDecode::AreaList) << Frame(0x35, QByteArray::fromHex("C8FFFC0000"))
            << QStringList{QStringLiteral("領域数: 200")};
        // A character count of 0xFF with only four characters behind it: the count line is dropped
        // along with the name.
        QTest::newRow("device name longer than answer") << Decoder(BootDecode::SupportDevice)
            << Frame(0x30, QByteArray("\x02\xFF" "8a02", 6)) << QStringList{QStringLiteral("デバイス数: 2")};
        // One frequency is present and its pair is missing, so no frequency line appears at all.
        QTest::newRow("freq claims 255 clocks") << Decoder(BootDecode::OpFreq) << Frame(0x33, QByteArray::fromHex("FF0320"))
            << QStringList{QStringLiteral("クロック数: 255")};
        // With no data bytes there are no lines, not even a status line.
        QTest::newRow("empty status") << Decoder(BootDecode::BootStatus) << Frame(0x5F, QByteArray()) << QStringList{};
    }
    void decode() {
        QFETCH(Decoder, decoder);
        QFETCH(QByteArray, frame);
        QFETCH(QStringList, lines);
        // Received length excludes the checksum byte so a reader that runs one past would be caught by ASan.
        const int len = int(frame.size()) - 1;
        QByteArray exact = frame.left(len);
        QCOMPARE(decoder(reinterpret_cast<const quint8*>(exact.constData()), len), lines);
    }
    // The whole answer as received, checksum included: counts that run past the data stop there.
    void checksumIsNotData_data() {
        QTest::addColumn<Decoder>("decoder");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QStringList>("lines");
        // Size 03 covers 01 03 04. C3 is the checksum (32+03+01+03+04 = 3D, and 100-3D = C3), and
        // it is not read as a third ratio.
        QTest::newRow("ratios 01|03 04") << Decoder(BootDecode::MulRatio) << QByteArray::fromHex("3203010304C3")
            << QStringList{QStringLiteral("クロック数: 1"), QStringLiteral("逓倍比種類: 3"), QStringLiteral("逓倍比: 4")};
        // Size 01 holds only the status byte, so the checksum 0x61 is not decoded as an error
        // code.
        QTest::newRow("status 3F only") << Decoder(BootDecode::BootStatus) << QByteArray::fromHex("5F013F61")
            << QStringList{QStringLiteral("ステータス: 書き込み消去ホストコマンド待ち")};
        // The size claims 0xC8 bytes but only three arrived, so no sum is shown from partial data.
        QTest::newRow("size claims more than came") << Decoder(BootDecode::Sum) << QByteArray::fromHex("5BC8001234")
            << QStringList{};
    }
    void checksumIsNotData() {
        QFETCH(Decoder, decoder);
        QFETCH(QByteArray, frame);
        QFETCH(QStringList, lines);
        // Unlike decode(), the length here includes the checksum byte, so only the frame's own
        // size byte can keep it out of the data.
        QCOMPARE(decoder(reinterpret_cast<const quint8*>(frame.constData()), int(frame.size())), lines);
    }
    void lockBit_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("lines");
        // The status is shown in decimal; 0x40 reads as unlocked and 0 as locked.
        QTest::newRow("40") << 0x40 << QStringList{QStringLiteral("ステータス: 64"), QStringLiteral("アンロック状態")};
        QTest::newRow("00") << 0x00 << QStringList{QStringLiteral("ステータス: 0"), QStringLiteral("ロック状態")};
    }
    void lockBit() {
        QFETCH(int, status);
        QFETCH(QStringList, lines);
        QCOMPARE(BootDecode::LockBitStatus(quint8(status)), lines);
    }
};

QTEST_GUILESS_MAIN(TestBootDecode)
#include "tst_bootdecode.moc"
