// Target range, image buffer, firmware files and CRCs.

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

#include "controller/TFlashWrRXCont.h"
#include "proto/Crc16.h"
#include "proto/HexParser.h"
#include "proto/HexText.h"
#include "proto/MotParser.h"

namespace {

constexpr quint8 kFlashCrcCmd = 0x9F;
constexpr int kFlashCrcTimeoutMs = 1000;
// Far above any file for a 2 MiB user area (one-byte S3 records take about 14 MiB); a larger file
// is refused before it is read, so a wrong drop cannot stall the window.
constexpr qint64 kMaxFileSize = 64ll << 20;

std::runtime_error ReadError(const QString& path, const QString& reason) {
    return std::runtime_error(
        QStringLiteral("ファイル \"%1\" を読み込めません。%2").arg(path, reason).toStdString());
}

// The whole file in one piece; throws when it cannot be read.
QByteArray ReadFirmwareFile(const QString& path) {
    if (QFileInfo(path).isDir())
        throw ReadError(path, QStringLiteral("フォルダです。"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ReadError(path, file.errorString());
    const QString tooLarge = QStringLiteral("64 MiB を超えるファイルは読み込みません。");
    QByteArray text;
    if (!file.isSequential()) {
        if (file.size() > kMaxFileSize)
            throw ReadError(path, tooLarge);
        text = file.readAll();
    } else {
        // A pipe or device has no size: read no more than the limit allows.
        for (QByteArray chunk; !(chunk = file.read(1 << 20)).isEmpty();) {
            text += chunk;
            if (text.size() > kMaxFileSize)
                throw ReadError(path, tooLarge);
        }
    }
    if (file.error() != QFileDevice::NoError)
        throw ReadError(path, file.errorString());
    return text;
}

ImageSpan SpanOf(TFlashWrRXCont& cont) {
    return {cont.RomStart, cont.RomEnd, reinterpret_cast<quint8*>(cont.ImageBuffer.data()),
            cont.ImageBuffer.size()};
}

// The common end of both parsers: a failed load leaves the buffer filled with `failFill`. A file that
// put no byte into the range fails too: taken as loaded, it would have the update erase the R/W and
// write nothing, or write an image the user never chose.
int EndOfParse(TFlashWrRXCont& cont, const ImageParseResult& result, quint8 failFill, const QString& path) {
    if (result.outOfRange)
        cont.Ui()->ShowMessageBox(QStringLiteral("データが、範囲外です！！"));
    const bool noData = !result.failed && result.total == 0;
    if (noData)
        cont.Ui()->ShowMessageBox(
            QStringLiteral("ファイル \"%1\" には、選択されたROM範囲のデータがありません。").arg(path));
    if (result.failed || noData) {
        cont.ImageBuffer.fill(char(failFill));
        cont.ImagePos = 0;
        cont.ImageLoaded = 0;
        return 0;
    }
    cont.AddLog(QStringLiteral("プログラムデータ読み込み終了[%1Bytes]").arg(result.total), 0);
    return 1;
}

template <class Parser>
int ParseLines(TFlashWrRXCont& cont, const QList<QByteArray>& lines, quint8 failFill, const QString& path) {
    Parser parser(SpanOf(cont));
    for (const QByteArray& line : lines)
        if (!parser.Line(line))
            break;
    return EndOfParse(cont, parser.Result(), failFill, path);
}

template <class Parser>
int ParseText(TFlashWrRXCont& cont, const QByteArray& text, quint8 failFill, const QString& path) {
    Parser parser(SpanOf(cont));
    parser.Text(text);
    return EndOfParse(cont, parser.Result(), failFill, path);
}

}  // namespace

void TFlashWrRXCont::SetTarget(int cpuType, int romSize) {
    CPUType = cpuType;
    RomSize = romSize;
    CrcEnd = 0xFFFFBFFFu;
    const char* code = cpuType == kCpuRX630 ? "7505" : cpuType == kCpuRX63T ? "7n05" : "8a02";
    qstrncpy(DeviceCode, code, sizeof DeviceCode);
    RomEnd = 0xFFFFFFFFu;
    static const quint32 kStart[] = {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u,
                                     0xFFFF8000u, 0xFFFF4000u, 0xFFFF0000u, 0xFFFE8000u, 0xFFFE0000u,
                                     0xFFFF0000u, 0xFFFC0000u, 0xFFFF0000u, 0xFFFA0000u, 0xFFF80000u,
                                     0xFFF40000u, 0xFFF00000u, 0xFFE80000u, 0xFFE00000u};
    RomStart = (romSize >= 0 && romSize < int(std::size(kStart))) ? kStart[romSize] : 0xFFFF0000u;
    // An image laid out for another range must not be written: a new range gets a blank buffer of
    // its own size. (At construction the buffer does not exist yet; InitImage follows.)
    if (!ImageBuffer.isEmpty() && ImageBuffer.size() != qsizetype(RomEnd - RomStart) + 1)
        InitImage();
}

void TFlashWrRXCont::InitImage() {
    ImageBuffer = QByteArray(qsizetype(RomEnd - RomStart) + 1, char(0xFF));
    ImageLoaded = 0;
    ImagePos = 0;
}

void TFlashWrRXCont::ResetImageBuffer(quint8 fill) {
    ImageBuffer.fill(char(fill));
    ImagePos = 0;
}

void TFlashWrRXCont::LoadImageData(const QByteArray& data) {
    // The buffer keeps the size of the range: what does not fit is left out.
    const qsizetype n = qMin(data.size(), ImageBuffer.size());
    std::memcpy(ImageBuffer.data(), data.constData(), size_t(n));
    ImagePos = 0;
    ImageLoaded = 1;
}

quint32 TFlashWrRXCont::HexToInt(const QByteArray& text) {
    return ImageText::HexToInt(text);
}

int TFlashWrRXCont::LoadImageFile(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : name.mid(dot).toUpper();
    int ok = 0;
    if (ext == QLatin1String(".HEX")) {
        ok = LoadHexFile(path);
    } else if (ext == QLatin1String(".MOT")) {
        ok = LoadMotFile(path);
    } else {
        return 0;
    }
    AddLog(QStringLiteral("CRC: ") + Hex4(ImageCrc()), 0);
    if (ok)
        ImageName = name;
    return ok;
}

int TFlashWrRXCont::LoadHexFile(const QString& path) {
    const QByteArray text = ReadFirmwareFile(path);
    const int ok = ParseText<HexParser>(*this, text, 0x00, path);
    if (ok)
        ImageLoaded = 1;
    return ok;
}

int TFlashWrRXCont::LoadMotFile(const QString& path) {
    const QByteArray text = ReadFirmwareFile(path);
    ResetImageBuffer(0xFF);
    const int ok = ParseText<MotParser>(*this, text, 0xFF, path);
    if (ok)
        ImageLoaded = 1;
    return ok;
}

int TFlashWrRXCont::ParseHex(const QList<QByteArray>& lines, const QString& path) {
    return ParseLines<HexParser>(*this, lines, 0x00, path);
}

int TFlashWrRXCont::ParseMot(const QList<QByteArray>& lines, const QString& path) {
    ResetImageBuffer(0xFF);
    return ParseLines<MotParser>(*this, lines, 0xFF, path);
}

quint16 TFlashWrRXCont::ImageCrc() const {
    // RomStart .. CrcEnd, but never past what the buffer holds.
    const quint64 covered = CrcEnd >= RomStart ? quint64(CrcEnd - RomStart) + 1 : 0;
    const qsizetype n = qsizetype(qMin(covered, quint64(ImageBuffer.size())));
    return Crc16::X25(reinterpret_cast<const quint8*>(ImageBuffer.constData()), n);
}

int TFlashWrRXCont::CheckFlashCrc() {
    RxFlush();
    SendData(&kFlashCrcCmd, 1);
    if (!WaitRxCount(kFlashCrcTimeoutMs, 3))
        return 0;
    if (RxByte() != kFlashCrcCmd)
        return 0;
    const quint8 hi = RxByte();
    const quint16 deviceCrc = quint16(hi << 8 | RxByte());
    AddLog(QStringLiteral("CRC Data: 0x") + Hex4(deviceCrc), 0);
    return ImageCrc() == deviceCrc;
}
