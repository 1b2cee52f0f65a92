/*
 * Turns a firmware image into the bytes `image --out` writes, and runs the `image` command.
 * RunImage builds a controller that holds the built-in image, may load a file over it, and then
 * passes the controller's ImageBuffer and RomStart to ImageFileContent. ImageFileContent picks the
 * format from the output file's extension and cuts the image into 32-byte slices. SRecord and
 * HexRecord frame each slice, and both go through Record for the upper-case hex text and the
 * checksum byte.
 */
#include "ImageCommand.h"

#include <QFileInfo>
#include <QSaveFile>

#include "CliOptions.h"
#include "CliText.h"
#include "ConsoleUi.h"
#include "HostsCommand.h"
#include "controller/TFlashWrRXCont.h"
#include "rollout/HostRun.h"

namespace {

// Data bytes per record. mid() returns fewer bytes at the end, so an image of 70 bytes gives
// records of 32, 32 and 6.
constexpr int kRecordBytes = 32;

// One record line: its fields as bytes, then the checksum `sum` makes of them, in hexadecimal.
QByteArray Record(const char* start, const QByteArray& fields, quint8 checksum) {
    return QByteArray(start) + fields.toHex().toUpper() + QByteArray(1, char(checksum)).toHex().toUpper() +
           "\r\n";
}

// Sum modulo 256, wrapping at each step: 0xFF + 0x02 gives 0x01.
quint8 ByteSum(const QByteArray& bytes) {
    quint8 sum = 0;
    for (const char c : bytes) sum = quint8(sum + quint8(c));
    return sum;
}

// Most significant byte first, and only the low `bytes` bytes are kept: BigEndian(0x12345678, 2)
// gives 0x56 0x78.
QByteArray BigEndian(quint32 value, int bytes) {
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i) out += char(value >> (8 * i));
    return out;
}

// S-records: the count counts address, data and checksum; the checksum is the sum's ones' complement.
QByteArray SRecord(const char* type, const QByteArray& addressAndData) {
    // The count covers the address, the data and the checksum byte: 4 address bytes and 32 data
    // bytes give a count of 37 (0x25).
    const QByteArray fields = char(addressAndData.size() + 1) + addressAndData;
    return Record(type, fields, quint8(~ByteSum(fields)));
}

// Intel HEX: count, 16-bit offset, type, data; the checksum is the sum's two's complement.
QByteArray HexRecord(quint16 offset, quint8 type, const QByteArray& data) {
    // The 16-bit offset is the low half of the address. The upper half comes from the preceding
    // type 04 record.
    const QByteArray fields = char(data.size()) + BigEndian(offset, 2) + char(type) + data;
    return Record(":", fields, quint8(-ByteSum(fields)));
}

}  // namespace

ImageFileFormat ImageFileFormatOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("mot"))
        return ImageFileFormat::Mot;
    if (suffix == QLatin1String("hex"))
        return ImageFileFormat::Hex;
    if (suffix == QLatin1String("bin"))
        return ImageFileFormat::Bin;
    return ImageFileFormat::None;
}

QByteArray ImageFileContent(const QByteArray& image, quint32 romStart, ImageFileFormat format) {
    if (format == ImageFileFormat::Bin || format == ImageFileFormat::None)
        return image;
    QByteArray out;
    if (format == ImageFileFormat::Mot)
        out += SRecord("S0", QByteArray(2, '\0') + "VQ7");
    // address >> 16 never exceeds 0xFFFF, so it can never equal ~0u. The first data record is
    // therefore always preceded by a type 04 record.
    quint32 upper = ~0u;  // no extended linear address given yet
    for (qsizetype i = 0; i < image.size(); i += kRecordBytes) {
        const quint32 address = romStart + quint32(i);
        const QByteArray data = image.mid(i, kRecordBytes);
        if (format == ImageFileFormat::Mot) {
            out += SRecord("S3", BigEndian(address, 4) + data);
            continue;
        }
        // With romStart 0xFFF00000, the first record emits 04 with FFF0. After 0x10000 bytes the
        // upper half becomes FFF1, and a new 04 record is written before that data.
        if (address >> 16 != upper) {
            upper = address >> 16;
            out += HexRecord(0, 0x04, BigEndian(upper, 2));
        }
        out += HexRecord(quint16(address), 0x00, data);
    }
    if (format == ImageFileFormat::Mot)
        out += SRecord("S7", BigEndian(romStart, 4));
    else
        out += HexRecord(0, 0x01, {});
    return out;
}

int RunImage(const Options& o, ConsoleUi& ui) {
    auto cont = MakeController(SettingsOf(o), ui);
    // The loader's lines (completion, CRC) are what this command is for.
    cont->DispDebugInfo = 1;
    // --builtin skips loading and keeps the built-in image. If the load fails, nothing is written
    // and the command exits NG.
    const bool ok = o.builtin || LoadFile(*cont, ui, o.imageArg);
    if (ok && !o.out.isEmpty()) {
        // QSaveFile replaces the target only on commit(), so a failed write leaves any earlier
        // file as it was.
        QSaveFile f(o.out);
        if (!f.open(QIODevice::WriteOnly) ||
            !f.write(ImageFileContent(cont->ImageBuffer, cont->RomStart, ImageFileFormatOf(o.out))) ||
            !f.commit()) {
            ui.Message(Cli::tr("cannot write %1: %2").arg(o.out, f.errorString()));
            return kExitUsage;
        }
    }
    return ok ? kExitOk : kExitNg;
}
