// The firmware image: target ranges, the built-in image, HEX and S-record files, the image CRC.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <stdexcept>

#include "controller/TFlashWrRXCont.h"
#include "image/EmbeddedImage.h"
#include "proto/Crc16.h"
#include "proto/RecordText.h"

namespace {

// An expected change to the image: `bytes` at offset `pos` from the range start, which is
// 0xFFFC0000 for the default rig.
struct Write {
    int pos = 0;
    QByteArray bytes;
};
using Writes = QList<Write>;

// Records the message boxes the controller shows.
class BoxUi : public NullControllerUi {
  public:
    // Collects every message box text, so a row can compare exactly which boxes appeared,
    // including none.
    void ShowMessageBox(const QString& text) override { boxes << text; }
    QStringList boxes;
};

// A controller as the main window makes it, with every log line shown.
struct Rig {
    // The defaults are RomSize 11, the 256K range starting at 0xFFFC0000, on CPU type 5, whose
    // device code is 8a02.
    explicit Rig(int romSize = 11, int cpuType = 5) {
        tagMCUPara para;
        para.CPUType = cpuType;
        para.RomSize = romSize;
        cont = std::make_unique<TFlashWrRXCont>(nullptr, &memo, para, &ui);
        cont->DispDebugInfo = 1;
    }
    StringListMemo memo;
    BoxUi ui;
    std::unique_ptr<TFlashWrRXCont> cont;
};

// The box that an out-of-range record brings up, compared character for character.
const QString kOutOfRange = QStringLiteral("データが、範囲外です！！");

// The message box a load shows, if any.
enum class Box { None, OutOfRange, NoData };

// Builds the box list a row expects. The no-data text names the file, so the path must match the
// one that was loaded.
QStringList Boxes(Box box, const QString& path) {
    switch (box) {
        case Box::OutOfRange:
            return {kOutOfRange};
        case Box::NoData:
            return {
                QStringLiteral("ファイル \"%1\" には、選択されたROM範囲のデータがありません。").arg(path)};
        case Box::None:
            break;
    }
    return {};
}
// 256 KiB, the buffer size for the default range: 0x100000000 - 0xFFFC0000 = 0x40000.
constexpr int kImageSize = 262144;

// Bytes step by 7 and wrap at 256, so neighbouring bytes differ and a write at the wrong offset
// shows; for example, Bytes(4, 0x80) is 80 87 8E 95.
QByteArray Bytes(int count, int first = 0) {
    QByteArray b;
    for (int i = 0; i < count; ++i) b += char(first + i * 7);
    return b;
}

QByteArray Upper(const QByteArray& bytes) {
    return bytes.toHex().toUpper();
}

// An Intel HEX record with its checksum (two's complement of the byte sum).
QByteArray HexRecord(int type, quint16 offset, const QByteArray& data) {
    QByteArray rec;
    rec += char(data.size());
    rec += char(offset >> 8);
    rec += char(offset);
    rec += char(type);
    rec += data;
    quint8 sum = 0;
    for (char b : rec) sum = quint8(sum + quint8(b));
    return ':' + Upper(rec + char(quint8(-sum)));
}

// An S2 or S3 record with its checksum (ones' complement of the byte sum).
QByteArray SRecord(char kind, quint32 address, const QByteArray& data) {
    // The length byte counts the address, data and sum bytes. An S3 record with one data byte
    // gives 4 + 1 + 1 = 6, as in "S306FFFC0000FFFF", whose bytes 06+FF+FC+00+00+FF total 0x300;
    // the low byte 00 complements to FF.
    const int addressBytes = kind == '1' ? 2 : kind == '2' ? 3 : 4;
    QByteArray rec;
    rec += char(addressBytes + data.size() + 1);
    for (int i = addressBytes - 1; i >= 0; --i) rec += char(address >> (8 * i));
    rec += data;
    quint8 sum = 0;
    for (char b : rec) sum = quint8(sum + quint8(b));
    return QByteArray("S") + kind + Upper(rec + char(quint8(~sum)));
}

// The same record with its last checksum digit changed.
QByteArray BadSum(QByteArray line) {
    // A '0' becomes '1' and any other digit becomes '0', so the checksum digit always changes.
    line.back() = line.back() == '0' ? '1' : '0';
    return line;
}

// The log line that ends a successful load, with the number of bytes written.
QString Done(int bytes) {
    return QStringLiteral("プログラムデータ読み込み終了[%1Bytes]").arg(bytes);
}

// Returns an empty path when the file cannot be written in full, so a failed write shows wherever
// the result is compared with the intended path.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        return {};
    return path;
}

}  // namespace

// Registers the row types so they can be used as QTest columns.
Q_DECLARE_METATYPE(Writes)
Q_DECLARE_METATYPE(Box)

class TestImage : public QObject {
    Q_OBJECT
  private slots:
    void crc_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<quint16>("crc");
        QTest::newRow("123456789") << QByteArray("123456789") << quint16(0x906E);
        // Empty input returns the initial register XORed with the final XOR value; the split check
        // below then requires kX25Init to equal kX25XorOut.
        QTest::newRow("empty") << QByteArray() << quint16(0x0000);
        QTest::newRow("00") << QByteArray(1, '\0') << quint16(0xF078);
        QTest::newRow("A") << QByteArray("A") << quint16(0xA3F5);
        // 245760 is 256 KiB minus the 16 KiB top, the span ImageCrc covers for a blank 256K image,
        // hence the same 0x399F below.
        QTest::newRow("245760 x FF") << QByteArray(245760, char(0xFF)) << quint16(0x399F);
        QByteArray ramp;
        for (int i = 0; i < 3 * 256; ++i) ramp += char(i);
        QTest::newRow("3 x 00..FF + xyz") << ramp + "xyz" << quint16(0xB03D);
    }
    void crc() {
        QFETCH(QByteArray, input);
        QFETCH(quint16, crc);
        const auto* p = reinterpret_cast<const quint8*>(input.constData());
        QCOMPARE(Crc16::X25(p, input.size()), crc);
        // Fed in two pieces through the running register: the same CRC.
        const qsizetype half = input.size() / 2;
        const quint16 reg =
            Crc16::X25Update(Crc16::X25Update(Crc16::kX25Init, p, half), p + half, input.size() - half);
        QCOMPARE(quint16(reg ^ Crc16::kX25XorOut), crc);
    }

    // ImageCrc covers RomStart..0xFFFFBFFF of a blank image, whatever the range.
    void imageCrc_data() {
        QTest::addColumn<int>("romSize");
        QTest::addColumn<quint16>("crc");
        // Each byte count is the range size less 16 KiB: 262144 - 16384 = 245760, and 2 MiB =
        // 2097152 gives 2080768.
        QTest::newRow("256K: 245760 bytes") << 11 << quint16(0x399F);
        QTest::newRow("32K: 16384 bytes") << 5 << quint16(0xF000);
        QTest::newRow("64K: 49152 bytes") << 7 << quint16(0xFFF0);
        QTest::newRow("128K: 114688 bytes") << 9 << quint16(0x8C8F);
        QTest::newRow("2M: 2080768 bytes") << 18 << quint16(0x4722);
    }
    void imageCrc() {
        QFETCH(int, romSize);
        QFETCH(quint16, crc);
        Rig rig(romSize);
        QCOMPARE(rig.cont->ImageCrc(), crc);
        // The top 16 KiB are not covered; the byte below them is.
        const qsizetype top = rig.cont->ImageBuffer.size() - 16384;
        rig.cont->ImageBuffer[top] = 0;
        QCOMPARE(rig.cont->ImageCrc(), crc);
        rig.cont->ImageBuffer[top - 1] = 0;
        QVERIFY(rig.cont->ImageCrc() != crc);
    }
    void imageCrcStaysInBuffer() {
        Rig rig;
        // The buffer is now shorter than the covered span, so only its 100 bytes are hashed and
        // nothing past its end.
        rig.cont->ImageBuffer.truncate(100);
        QCOMPARE(rig.cont->ImageCrc(), quint16(0x2A26));  // 100 x FF
    }

    void hexToInt_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<quint32>("value");
        // Each character shifts the value four bits left and adds its digit, in either case. A
        // non-hex character adds 0, so "1G" is 0x10 and "G1" is 0x01.
        QTest::newRow("empty") << QByteArray() << 0u;
        QTest::newRow("0") << QByteArray("0") << 0u;
        QTest::newRow("9") << QByteArray("9") << 9u;
        QTest::newRow("FF") << QByteArray("FF") << 0xFFu;
        QTest::newRow("ff") << QByteArray("ff") << 0xFFu;
        QTest::newRow("aB") << QByteArray("aB") << 0xABu;
        QTest::newRow("FFFC0000") << QByteArray("FFFC0000") << 0xFFFC0000u;
        QTest::newRow("FFFFFFFF") << QByteArray("FFFFFFFF") << 0xFFFFFFFFu;
        // Nine digits overflow 32 bits, so the first digit is shifted out.
        QTest::newRow("123456789 wraps") << QByteArray("123456789") << 0x23456789u;
        QTest::newRow("1G") << QByteArray("1G") << 0x10u;
        QTest::newRow("G1") << QByteArray("G1") << 0x01u;
        QTest::newRow("' 1'") << QByteArray(" 1") << 0x01u;
        QTest::newRow("'1 '") << QByteArray("1 ") << 0x10u;
        QTest::newRow("g") << QByteArray("g") << 0u;
        QTest::newRow(":") << QByteArray(":") << 0u;
    }
    void hexToInt() {
        QFETCH(QByteArray, text);
        QFETCH(quint32, value);
        QCOMPARE(TFlashWrRXCont::HexToInt(text), value);
    }

    void setTarget_data() {
        QTest::addColumn<int>("cpuType");
        QTest::addColumn<int>("romSize");
        QTest::addColumn<QByteArray>("deviceCode");
        QTest::addColumn<quint32>("romStart");
        // Entry i of both tables belongs to RomSize i. 4K to 24K, 64K, 192K and 320K all expect
        // 0xFFFF0000, as do indexes -1 and 19 below.
        const quint32 start[] = {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u,
                                 0xFFFF8000u, 0xFFFF4000u, 0xFFFF0000u, 0xFFFE8000u, 0xFFFE0000u,
                                 0xFFFF0000u, 0xFFFC0000u, 0xFFFF0000u, 0xFFFA0000u, 0xFFF80000u,
                                 0xFFF40000u, 0xFFF00000u, 0xFFE80000u, 0xFFE00000u};
        const char* const text[] = {"4K",   "8K",   "12K",  "16K",  "24K",  "32K",  "48K",
                                    "64K",  "96K",  "128K", "192K", "256K", "320K", "384K",
                                    "512K", "768K", "1M",   "1.5M", "2M"};
        for (int i = 0; i < 19; ++i)
            QTest::addRow("RX231 %d %s", i, text[i]) << 5 << i << QByteArray("8a02") << start[i];
        QTest::newRow("RX231 -1") << 5 << -1 << QByteArray("8a02") << 0xFFFF0000u;
        QTest::newRow("RX231 19") << 5 << 19 << QByteArray("8a02") << 0xFFFF0000u;
        // The device code follows the CPU type: 6 gives 7505 and 7 gives 7n05.
        QTest::newRow("RX630 256K") << 6 << 11 << QByteArray("7505") << 0xFFFC0000u;
        QTest::newRow("RX63T 2M") << 7 << 18 << QByteArray("7n05") << 0xFFE00000u;
    }
    void setTarget() {
        QFETCH(int, cpuType);
        QFETCH(int, romSize);
        QFETCH(QByteArray, deviceCode);
        QFETCH(quint32, romStart);
        Rig rig(romSize, cpuType);
        const TFlashWrRXCont& c = *rig.cont;
        QCOMPARE(c.CPUType, cpuType);
        QCOMPARE(c.RomSize, romSize);
        QCOMPARE(QByteArray(c.DeviceCode), deviceCode);
        QCOMPARE(c.RomStart, romStart);
        QCOMPARE(c.RomEnd, 0xFFFFFFFFu);
        QCOMPARE(c.CrcEnd, 0xFFFFBFFFu);
        // After construction: blank, sized to the range, nothing loaded.
        QCOMPARE(c.ImageBuffer, QByteArray(qsizetype(0x100000000ull - romStart), char(0xFF)));
        QCOMPARE(c.ImageLoaded, quint8(0));
    }

    // A later SetTarget keeps the image when the range stays, and blanks it at the new size when not.
    void setTargetLater_data() {
        QTest::addColumn<int>("fromSize");
        QTest::addColumn<int>("toCpu");
        QTest::addColumn<int>("toSize");
        QTest::addColumn<bool>("keeps");
        // Only the start address decides. 4K and 64K both start at 0xFFFF0000, as do 192K and -1,
        // so the image is kept. 256K on CPU 7 moves to 64K at 0xFFFF0000, so it is blanked. A
        // change of CPU alone keeps the image.
        QTest::newRow("256K to RX630 256K") << 11 << 6 << 11 << true;
        QTest::newRow("4K to 64K") << 0 << 5 << 7 << true;
        QTest::newRow("192K to -1") << 10 << 5 << -1 << true;
        QTest::newRow("256K to 2M") << 11 << 5 << 18 << false;
        QTest::newRow("2M to 32K") << 18 << 5 << 5 << false;
        QTest::newRow("256K to 64K") << 11 << 7 << 7 << false;
    }
    void setTargetLater() {
        QFETCH(int, fromSize);
        QFETCH(int, toCpu);
        QFETCH(int, toSize);
        QFETCH(bool, keeps);
        Rig rig(fromSize);
        TFlashWrRXCont& c = *rig.cont;
        // 0x3C is neither blank FF nor zero, so a kept image cannot pass for a blanked one.
        const QByteArray image(c.ImageBuffer.size(), char(0x3C));
        c.LoadImageData(image);
        QCOMPARE(c.ImageLoaded, quint8(1));
        c.SetTarget(toCpu, toSize);
        // The size of the new range, so a blanked buffer is also checked for its new length.
        const qsizetype size = qsizetype(0x100000000ull - c.RomStart);
        QCOMPARE(c.ImageBuffer, keeps ? image : QByteArray(size, char(0xFF)));
        QCOMPARE(c.ImageLoaded, quint8(keeps));
    }

    void embeddedImage() {
        const QByteArray image = EmbeddedFirmwareImage();
        QCOMPARE(image.size(), kImageSize);
        // Nothing in the top 16 KiB, which an update leaves as it is; code below, with blank pages.
        QCOMPARE(image.mid(kImageSize - 16384), QByteArray(16384, char(0xFF)));
        // lastUsed is the highest page holding any byte other than FF; blankBelow counts the
        // all-FF pages under it.
        int lastUsed = -1, blankBelow = 0;
        for (int page = 0; page < kImageSize / 256; ++page)
            if (image.mid(page * 256, 256) != QByteArray(256, char(0xFF)))
                lastUsed = page;
        for (int page = 0; page < lastUsed; ++page)
            blankBelow += image.mid(page * 256, 256) == QByteArray(256, char(0xFF));
        // More than 256 pages of 256 bytes in use means the code reaches past the first 64 KiB.
        QVERIFY(lastUsed > 256);
        QVERIFY(blankBelow > 0);

        Rig rig;
        rig.cont->LoadImageData(image);
        // Loading the built-in image copies it whole and marks the buffer as loaded.
        QCOMPARE(rig.cont->ImageBuffer, image);
        QCOMPARE(rig.cont->ImageLoaded, quint8(1));
    }

    // Where a file's lines end: LF, CR LF or CR alone, each on its own or mixed.
    void lineEnds_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArrayList>("lines");
        // Empty text yields no lines. A final line end adds no empty line after it, while a lone
        // CR is itself one empty line.
        QTest::newRow("empty") << QByteArray() << QByteArrayList{};
        QTest::newRow("no line end") << QByteArray("a") << QByteArrayList{"a"};
        QTest::newRow("LF") << QByteArray("a\nb\n") << QByteArrayList{"a", "b"};
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QByteArrayList{"a", "b"};
        QTest::newRow("CR") << QByteArray("a\rb\r") << QByteArrayList{"a", "b"};
        QTest::newRow("CR, last line open") << QByteArray("a\rb") << QByteArrayList{"a", "b"};
        QTest::newRow("mixed") << QByteArray("a\rb\nc\r\nd") << QByteArrayList{"a", "b", "c", "d"};
        // LF followed by CR is two line ends, not one, so an empty line sits between a and b; only
        // CR LF counts as one end.
        QTest::newRow("LF CR: two ends") << QByteArray("a\n\rb") << QByteArrayList{"a", "", "b"};
        QTest::newRow("CR CR LF: two ends") << QByteArray("a\r\r\nb") << QByteArrayList{"a", "", "b"};
        QTest::newRow("lone CR") << QByteArray("\r") << QByteArrayList{""};
        // A leading UTF-8 byte-order mark is dropped from the first line.
        QTest::newRow("byte-order mark, CR") << QByteArray(
                                                    "\xEF\xBB\xBF"
                                                    "a\rb")
                                             << QByteArrayList{"a", "b"};
    }
    void lineEnds() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArrayList, lines);
        QByteArrayList seen;
        ImageText::ForEachLine(text, [&seen](QByteArrayView line) {
            seen << line.toByteArray();
            return true;
        });
        QCOMPARE(seen, lines);
    }

    // Every row runs four ways: a file with LF line ends, one with CR LF, one with CR alone, and the
    // line list given straight to the parser. A HEX file is loaded over the built-in image, an S-record file
    // over a blank buffer; a failed load leaves 00 (HEX) or FF (S-records) everywhere.
    void records_data() {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QByteArrayList>("lines");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<Box>("box");
        QTest::addColumn<Writes>("writes");
        QTest::addColumn<QString>("done");

        const QByteArray d16 = Bytes(16), d4 = Bytes(4, 0x80);
        // Type 04 sets the upper 16 address bits to FFFC, so a data record at offset o lands at
        // 0xFFFC0000 + o, which is image offset o.
        const QByteArray fffc = HexRecord(4, 0, QByteArray::fromHex("FFFC"));
        // Type 01; the rows below show that it does not stop the parse.
        const QByteArray eof = ":00000001FF";
        const QString hex = QStringLiteral(".hex"), mot = QStringLiteral(".mot");
        const Box none = Box::None, outOfRange = Box::OutOfRange, noData = Box::NoData;

        QTest::newRow("hex: 04 FFFC, two records, 01")
            << hex << QByteArrayList{fffc, HexRecord(0, 0, d16), HexRecord(0, 0x0010, d4), eof} << true
            << none << Writes{{0, d16}, {16, d4}} << Done(20);
        // The first character is not checked: a line that starts with X instead of a colon is
        // still read.
        QTest::newRow("hex: lower case, no colon")
            << hex << QByteArrayList{fffc.toLower(), "X" + HexRecord(0, 0x1234, d16).mid(1).toLower()} << true
            << none << Writes{{0x1234, d16}} << Done(16);
        // 0xFFFF0000 + 0xFFF0 plus 16 bytes ends exactly at 0xFFFFFFFF, at image offset 262144 -
        // 16.
        QTest::newRow("hex: 04 FFFF, record ending at FFFFFFFF")
            << hex << QByteArrayList{HexRecord(4, 0, QByteArray::fromHex("FFFF")), HexRecord(0, 0xFFF0, d16)}
            << true << none << Writes{{kImageSize - 16, d16}} << Done(16);
        // 0xFFFFFFF8 plus 16 bytes would end 8 bytes past 0xFFFFFFFF, so the whole load fails with
        // the out-of-range box.
        QTest::newRow("hex: 04 FFFF, record running past FFFFFFFF")
            << hex << QByteArrayList{HexRecord(4, 0, QByteArray::fromHex("FFFF")), HexRecord(0, 0xFFF8, d16)}
            << false << outOfRange << Writes{} << QString();
        // The base record read last decides. Type 02 after 04 replaces the FFFC base, so the data
        // falls outside the range; in the reverse order below, 04 wins.
        QTest::newRow("hex: 02 after 04 holds")
            << hex << QByteArrayList{fffc, HexRecord(2, 0, QByteArray::fromHex("1000")), HexRecord(0, 0, d16)}
            << false << outOfRange << Writes{} << QString();
        QTest::newRow("hex: 04 after 02 holds")
            << hex << QByteArrayList{HexRecord(2, 0, QByteArray::fromHex("1000")), fffc, HexRecord(0, 0, d16)}
            << true << none << Writes{{0, d16}} << Done(16);
        // An empty line is treated like a record at the current base: with no base set it is out
        // of range, and after 04 FFFC it writes nothing.
        QTest::newRow("hex: empty line")
            << hex << QByteArrayList{""} << false << outOfRange << Writes{} << QString();
        QTest::newRow("hex: empty line after 04 FFFC")
            << hex << QByteArrayList{fffc, "", HexRecord(0, 0x10, d4)} << true << none << Writes{{0x10, d4}}
            << Done(4);
        // A data record before any base record is out of range even though later lines would be
        // valid, and nothing is kept.
        QTest::newRow("hex: offset 0100 without a base")
            << hex << QByteArrayList{HexRecord(0, 0x0100, d16), fffc, HexRecord(0, 0, d16)} << false
            << outOfRange << Writes{} << QString();
        // Segment F000 (0xF0000) plus FF00 is 0x000FFF00, a band the loader passes over without
        // error.
        QTest::newRow("hex: 000FFF00 band skipped")
            << hex
            << QByteArrayList{HexRecord(2, 0, QByteArray::fromHex("F000")), HexRecord(0, 0xFF00, d16), fffc,
                              HexRecord(0, 0, d4)}
            << true << none << Writes{{0, d4}} << Done(4);
        // Records with more than 128 data bytes are skipped; 128 is the largest count written.
        QTest::newRow("hex: count 129 skipped")
            << hex << QByteArrayList{fffc, HexRecord(0, 0x0100, Bytes(129)), HexRecord(0, 0, d16)} << true
            << none << Writes{{0, d16}} << Done(16);
        QTest::newRow("hex: count 128 written")
            << hex << QByteArrayList{fffc, HexRecord(0, 0x0100, Bytes(128))} << true << none
            << Writes{{0x100, Bytes(128)}} << Done(128);
        // A bad sum fails the load with no box and keeps none of the records before it, so the
        // buffer is all 00.
        QTest::newRow("hex: wrong checksum")
            << hex
            << QByteArrayList{fffc, HexRecord(0, 0, d16), BadSum(HexRecord(0, 0x10, d16)),
                              HexRecord(0, 0x20, d16)}
            << false << none << Writes{} << QString();
        QTest::newRow("hex: wrong checksum in 04")
            << hex
            << QByteArrayList{fffc, BadSum(HexRecord(4, 0, QByteArray::fromHex("FFFD"))),
                              HexRecord(0, 0, d16)}
            << false << none << Writes{} << QString();
        // With no base, the very first data record is out of range, and the load stops there.
        QTest::newRow("hex: stops at the first record out of range")
            << hex << QByteArrayList{HexRecord(0, 0, d16), HexRecord(0, 0x10, d16)} << false << outOfRange
            << Writes{} << QString();
        // Types 03 and 05 are ignored, and an 01 end record in the middle does not stop the lines
        // after it.
        QTest::newRow("hex: 03, 05 and 01 skipped")
            << hex
            << QByteArrayList{HexRecord(3, 0, Bytes(4)), HexRecord(5, 0, Bytes(4)), eof, fffc,
                              HexRecord(0, 0, d4)}
            << true << none << Writes{{0, d4}} << Done(4);
        // Nothing written into the range: refused, or the update would write the built-in image.
        QTest::newRow("hex: 01 only")
            << hex << QByteArrayList{eof} << false << noData << Writes{} << QString();
        QTest::newRow("hex: 04 FFFC and an empty line only")
            << hex << QByteArrayList{fffc, ""} << false << noData << Writes{} << QString();
        QTest::newRow("hex: 000FFF00 band only")
            << hex
            << QByteArrayList{HexRecord(2, 0, QByteArray::fromHex("F000")), HexRecord(0, 0xFF00, d16), eof}
            << false << noData << Writes{} << QString();

        // The S0 header and S7 end record are ignored; the S3 record at the range start lands at
        // offset 0.
        QTest::newRow("mot: S3 at FFFC0000, 16 bytes")
            << mot << QByteArrayList{"S00600004844521B", SRecord('3', 0xFFFC0000u, d16), "S70500000000FA"}
            << true << none << Writes{{0, d16}} << Done(16);
        // 0xFFFD0000 is offset 0x10000. Lower-case digits are accepted, but the next row shows
        // that only an upper-case S starts a record.
        QTest::newRow("mot: lower-case digits")
            << mot << QByteArrayList{"S3" + SRecord('3', 0xFFFD0000u, d4).mid(2).toLower()} << true << none
            << Writes{{0x10000, d4}} << Done(4);
        QTest::newRow("mot: lower-case s3 skipped")
            << mot
            << QByteArrayList{"s3" + SRecord('3', 0xFFFD0000u, d4).mid(2), SRecord('3', 0xFFFC0000u, d4)}
            << true << none << Writes{{0, d4}} << Done(4);
        QTest::newRow("mot: S3 ending at FFFFFFFF")
            << mot << QByteArrayList{SRecord('3', 0xFFFFFFF0u, d16)} << true << none
            << Writes{{kImageSize - 16, d16}} << Done(16);
        QTest::newRow("mot: S3 running past FFFFFFFF")
            << mot << QByteArrayList{SRecord('3', 0xFFFFFFF8u, d16)} << false << outOfRange << Writes{}
            << QString();
        // The same 0x0FFF00 band as in HEX files, also skipped for S2 records.
        QTest::newRow("mot: S2 in the 0FFF00 band skipped")
            << mot << QByteArrayList{SRecord('2', 0x0FFF00u, d16), SRecord('3', 0xFFFC0010u, d4)} << true
            << none << Writes{{0x10, d4}} << Done(4);
        // An S2 address below the range fails the load, even with a valid S3 record after it.
        QTest::newRow("mot: S2 out of range")
            << mot << QByteArrayList{SRecord('2', 0x001000u, d16), SRecord('3', 0xFFFC0000u, d16)} << false
            << outOfRange << Writes{} << QString();
        // A bad sum fails with no box and keeps nothing, leaving the buffer all FF.
        QTest::newRow("mot: wrong checksum")
            << mot << QByteArrayList{SRecord('3', 0xFFFC0000u, d16), BadSum(SRecord('3', 0xFFFC0010u, d16))}
            << false << none << Writes{} << QString();
        // S1, S5, S7 and S8 records, text and empty lines are all passed over; the S1 record at
        // 0x1000 does not trigger the out-of-range box.
        QTest::newRow("mot: S1, S5, S7, S8 and text skipped")
            << mot << QByteArrayList{SRecord('1', 0x1000, d16),
                                     "S5030001FB",
                                     "S705FFFC0000FF",
                                     "S804000000FB",
                                     "junk",
                                     "",
                                     SRecord('3', 0xFFFC0100u, d4)}
            << true << none << Writes{{0x100, d4}} << Done(4);
        // Only header and end records, so nothing is written and the no-data box appears.
        QTest::newRow("mot: S0 and S9 only")
            << mot << QByteArrayList{"S0030000FC", "S9030000FC"} << false << noData << Writes{} << QString();
        QTest::newRow("mot: S2 in the 0FFF00 band only")
            << mot << QByteArrayList{"S0030000FC", SRecord('2', 0x0FFF00u, d16), "S9030000FC"} << false
            << noData << Writes{} << QString();
        QTest::newRow("mot: lower-case s3 only")
            << mot << QByteArrayList{"s3" + SRecord('3', 0xFFFD0000u, d4).mid(2)} << false << noData
            << Writes{} << QString();
    }
    void records() {
        QFETCH(QString, ext);
        QFETCH(QByteArrayList, lines);
        QFETCH(bool, ok);
        QFETCH(Box, box);
        QFETCH(Writes, writes);
        QFETCH(QString, done);
        const bool isHex = ext == QLatin1String(".hex");

        // A failure leaves 00 after HEX and FF after S-records. A HEX success overlays the
        // built-in image loaded first; an S-record success overlays a blank buffer, even though
        // the built-in image was loaded first.
        QByteArray expected = !ok     ? QByteArray(kImageSize, isHex ? '\0' : char(0xFF))
                                  : isHex ? EmbeddedFirmwareImage()
                                      : QByteArray(kImageSize, char(0xFF));
        // Writes are applied in row order, so a later write over the same bytes wins.
        for (const Write& w : writes) expected.replace(w.pos, w.bytes.size(), w.bytes);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("fw") + ext);
        // An empty line end selects the direct parse, which uses the same path for its messages.
        const QList<QPair<const char*, QByteArray>> ways = {
            {"LF", "\n"}, {"CR LF", "\r\n"}, {"CR", "\r"}, {"lines", {}}};
        for (const auto& [way, eol] : ways) {
            Rig rig;
            TFlashWrRXCont& c = *rig.cont;
            // Each way starts from a fresh rig holding the built-in image, so one way's result
            // cannot carry over into the next.
            c.LoadImageData(EmbeddedFirmwareImage());
            int result;
            if (eol.isEmpty()) {
                result = isHex ? c.ParseHex(lines, path) : c.ParseMot(lines, path);
            } else {
                // Every line, including the last, gets the line end.
                QVERIFY(WriteFile(dir, QStringLiteral("fw") + ext, lines.join(eol) + eol) == path);
                result = c.LoadImageFile(path);
            }
            QVERIFY2(bool(result) == ok, way);
            QVERIFY2(c.ImageBuffer == expected, way);
            QCOMPARE(c.ImageLoaded, quint8(ok));
            // The expected box depends on the path, so the direct parse must name the same file as
            // a real load.
            QCOMPARE(rig.ui.boxes, Boxes(box, path));
            // Only the end-of-load line is compared; it appears once on success and not at all on
            // failure.
            QCOMPARE(rig.memo.Lines().filter(QStringLiteral("読み込み終了")),
                     done.isEmpty() ? QStringList() : QStringList{done});
        }
    }

    // Only .HEX and .MOT files are loaded (either case); after either, the image CRC is logged.
    void extension_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("log");
        // One FF byte at 0xFFFC0000: the image stays blank.
        const QByteArray hexFile = ":02000004FFFCFF\n:01000000FF00\n";
        const QByteArray motFile = "S306FFFC0000FFFF\n";
        const QStringList blank{QStringLiteral("CRC: 399F")};
        const QStringList loaded{Done(1), blank.first()};
        QTest::newRow("fw.hex") << "fw.hex" << hexFile << true << loaded;
        QTest::newRow("FW.HEX") << "FW.HEX" << hexFile << true << loaded;
        QTest::newRow("fw.Hex") << "fw.Hex" << hexFile << true << loaded;
        QTest::newRow("fw.mot") << "fw.mot" << motFile << true << loaded;
        QTest::newRow("fw.Mot") << "fw.Mot" << motFile << true << loaded;
        QTest::newRow("FW.MOT") << "FW.MOT" << motFile << true << loaded;
        // Any other extension loads nothing, logs nothing and returns 0, leaving the buffer blank.
        QTest::newRow("fw.bin") << "fw.bin" << hexFile << false << QStringList();
        QTest::newRow("fw") << "fw" << hexFile << false << QStringList();
        QTest::newRow("fw.hex.txt") << "fw.hex.txt" << hexFile << false << QStringList();
        QTest::newRow("fw.hexx") << "fw.hexx" << hexFile << false << QStringList();
        // A failed HEX load leaves zeros, a failed S-record load blanks.
        QTest::newRow("out-of-range.hex") << "out-of-range.hex" << QByteArray(":0100000000FF\n") << false
                                          << QStringList{QStringLiteral("CRC: 0F48")};
        // The sum byte 00 is wrong (the byte total 05 complements to FA), so the load fails and
        // the blank image's CRC is logged.
        QTest::newRow("bad-sum.mot") << "bad-sum.mot" << QByteArray("S3050000000000\n") << false << blank;
    }
    void extension() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, ok);
        QFETCH(QStringList, log);
        QTemporaryDir dir;
        Rig rig;
        // The rig starts with a blank buffer and no image loaded.
        QCOMPARE(rig.cont->LoadImageFile(WriteFile(dir, name, content)), int(ok));
        QCOMPARE(rig.memo.Lines(), log);
        if (log.isEmpty())
            QCOMPARE(rig.cont->ImageBuffer, QByteArray(kImageSize, char(0xFF)));
    }

    // A file that cannot be read throws with its name in the message and changes nothing.
    void unreadable_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");  // part of the message besides the name
        QTest::newRow("missing.hex") << "missing.hex" << QStringLiteral("読み込めません");
        QTest::newRow("folder.mot") << "folder.mot" << QStringLiteral("フォルダです。");
        // Made with resize to one byte over 64 MiB, so the size limit is hit before any parsing.
        QTest::newRow("huge.mot (64 MiB + 1)") << "huge.mot" << QStringLiteral("64 MiB");
        // A link to /dev/zero, which never ends, trips the same 64 MiB limit.
        QTest::newRow("endless.hex (/dev/zero)") << "endless.hex" << QStringLiteral("64 MiB");
    }
    void unreadable() {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (name == QLatin1String("folder.mot"))
            QVERIFY(QDir(dir.path()).mkdir(name));
        if (name == QLatin1String("huge.mot")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.resize((64 << 20) + 1));
        }
        if (name == QLatin1String("endless.hex"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));

        Rig rig;
        const QByteArray image = EmbeddedFirmwareImage();
        rig.cont->LoadImageData(image);
        QString message;
        // If nothing is thrown, the message stays empty and the check below fails.
        try {
            rig.cont->LoadImageFile(path);
        } catch (const std::runtime_error& e) {
            message = QString::fromStdString(e.what());
        }
        QVERIFY2(message.contains(name) && message.contains(reason), qPrintable(message));
        // The built-in image loaded beforehand stays in the buffer and stays marked as loaded;
        // nothing is logged and no box appears.
        QCOMPARE(rig.cont->ImageBuffer, image);
        QCOMPARE(rig.cont->ImageLoaded, quint8(1));
        QCOMPARE(rig.memo.Lines(), QStringList());
        QCOMPARE(rig.ui.boxes, QStringList());
    }
};

QTEST_GUILESS_MAIN(TestImage)
#include "tst_image.moc"
