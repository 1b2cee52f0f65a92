#include "image/EmbeddedImage.h"

#include <QFile>

// The core is a static library: register its resource before the first use.
static void InitFirmwareResource() {
    Q_INIT_RESOURCE(vq7_firmware);
}

QByteArray EmbeddedFirmwareImage() {
    InitFirmwareResource();
    QFile file(QStringLiteral(":/firmware/HexData1"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
