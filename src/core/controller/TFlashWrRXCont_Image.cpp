// Target range, image buffer, firmware files and CRCs.

#include "controller/TFlashWrRXCont.h"

void TFlashWrRXCont::SetTarget(int cpuType, int romSize) {
    CPUType = cpuType;
    RomSize = romSize;
    CrcEnd = 0xFFFFBFFFu;
    const char* code = cpuType == kCpuRX630 ? "7505" : cpuType == kCpuRX63T ? "7n05" : "8a02";
    qstrncpy(DeviceCode, code, sizeof DeviceCode);
    RomEnd = 0xFFFFFFFFu;
    static const quint32 kStart[] = {
        0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF8000u, 0xFFFF4000u,
        0xFFFF0000u, 0xFFFE8000u, 0xFFFE0000u, 0xFFFF0000u, 0xFFFC0000u, 0xFFFF0000u, 0xFFFA0000u,
        0xFFF80000u, 0xFFF40000u, 0xFFF00000u, 0xFFE80000u, 0xFFE00000u};
    RomStart = (romSize >= 0 && romSize < int(std::size(kStart))) ? kStart[romSize] : 0xFFFF0000u;
}

void TFlashWrRXCont::InitImage() {
    ImageBuffer = QByteArray(qsizetype(RomEnd - RomStart) + 1, char(0xFF));
    ImageLoaded = 0;
    ImagePos = 0;
}

// (Placeholder bodies below: being written.)
int TFlashWrRXCont::LoadImageFile(const QString&) { return 0; }
int TFlashWrRXCont::LoadHexFile(const QString&) { return 0; }
int TFlashWrRXCont::LoadMotFile(const QString&) { return 0; }
int TFlashWrRXCont::ParseHex(const QList<QByteArray>&) { return 0; }
int TFlashWrRXCont::ParseMot(const QList<QByteArray>&) { return 0; }
quint16 TFlashWrRXCont::ImageCrc() const { return 0; }
int TFlashWrRXCont::CheckFlashCrc() { return 0; }
quint32 TFlashWrRXCont::HexToInt(const QByteArray&) { return 0; }
void TFlashWrRXCont::LoadImageData(const QByteArray&) {}
void TFlashWrRXCont::ResetImageBuffer(quint8) {}
