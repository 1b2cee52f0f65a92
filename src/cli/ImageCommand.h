#pragma once

#include <QByteArray>
#include <QString>

struct Options;
class ConsoleUi;

// What `image --out` writes, by the file's extension (letter case aside).
enum class ImageFileFormat { None, Mot, Hex, Bin };
ImageFileFormat ImageFileFormatOf(const QString& path);

// The image (byte i at address `romStart` + i) as a file's text: S-records (S0, S3, S7) or Intel HEX
// (extended linear address, data, end), 32 data bytes a record; .bin is the bytes themselves.
QByteArray ImageFileContent(const QByteArray& image, quint32 romStart, ImageFileFormat format);

// `image FILE [--out FILE]` and `image --builtin --out FILE`: loads the file over the built-in image
// as a dropped file would be (or takes the built-in image) and writes the result. Returns the exit
// status.
int RunImage(const Options& o, ConsoleUi& ui);
