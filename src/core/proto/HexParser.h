#pragma once

// Intel HEX files into the image.

#include "proto/RecordText.h"

// Intel HEX records 00 (data), 02 (extended segment address) and 04 (extended linear address);
// everything else is passed over. Records are written over the image's current content.
class HexParser {
  public:
    static constexpr int kMaxCount = 128;  // longer records are passed over

    explicit HexParser(const ImageSpan& image) : m_image(image) {}
    // One line without its line end. False once parsing has stopped.
    bool Line(QByteArrayView line);
    // Every line of a whole file.
    void Text(QByteArrayView text) {
        ImageText::ForEachLine(text, [this](QByteArrayView line) { return Line(line); });
    }
    const ImageParseResult& Result() const { return m_result; }

  private:
    ImageSpan m_image;
    ImageParseResult m_result;
    quint32 m_base = 0;  // from the last type 02 or 04 record
};
