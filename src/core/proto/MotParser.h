#pragma once

#include "proto/RecordText.h"

// Motorola S-record data records S2 (24-bit address) and S3 (32-bit address); every other line is
// passed over. The record type is case-sensitive, the hexadecimal digits are not.
class MotParser {
  public:
    explicit MotParser(const ImageSpan& image) : m_image(image) {}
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
};
