#pragma once

#include <QByteArray>

// The firmware built into the program (resource "HexData1"): the 262,144-byte content of
// 0xFFFC0000..0xFFFFFFFF, 0xFF where nothing is programmed.
QByteArray EmbeddedFirmwareImage();
