// Feeds arbitrary file content to both firmware file parsers over small images, so that any write
// outside the buffer hits the sanitizer, and checks that a whole text parses exactly as its lines
// fed one by one.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "proto/HexParser.h"
#include "proto/MotParser.h"

namespace {

struct Range {
    quint32 start;
    quint32 end;
    qsizetype size;  // buffer size; may be less than the range
};

// The top of the address space (where every real image ends), a range below the top, and a buffer
// shorter than its range.
constexpr Range kRanges[] = {
    {0xFFFFFF00u, 0xFFFFFFFFu, 0x100},
    {0xFFFFF000u, 0xFFFFFFFFu, 0x1000},
    {0x000FF000u, 0x000FFFFFu, 0x1000},
    {0xFFFF8000u, 0xFFFFFFFFu, 0x400},
};

// Lines split the simplest way: one character at a time, a line ending at LF, CR LF or CR alone, no
// line after a final line end.
template <class Parser>
void FeedLines(Parser& parser, const char* p, size_t n) {
    size_t pos = (n >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) ? 3 : 0;
    while (pos < n) {
        size_t eol = pos;
        while (eol < n && p[eol] != '\n' && p[eol] != '\r') ++eol;
        if (!parser.Line(QByteArrayView(p + pos, qsizetype(eol - pos))))
            return;
        pos = eol + (eol + 1 < n && p[eol] == '\r' && p[eol + 1] == '\n' ? 2 : 1);
    }
}

template <class Parser>
void Check(const Range& r, const char* data, size_t size) {
    // Exact-size heap buffers: one byte past is a sanitizer report.
    std::unique_ptr<quint8[]> a(new quint8[size_t(r.size)]);
    std::unique_ptr<quint8[]> b(new quint8[size_t(r.size)]);
    std::memset(a.get(), 0xFF, size_t(r.size));
    std::memset(b.get(), 0xFF, size_t(r.size));

    Parser whole(ImageSpan{r.start, r.end, a.get(), r.size});
    whole.Text(QByteArrayView(data, qsizetype(size)));
    Parser byLine(ImageSpan{r.start, r.end, b.get(), r.size});
    FeedLines(byLine, data, size);

    const ImageParseResult& x = whole.Result();
    const ImageParseResult& y = byLine.Result();
    if (x.failed != y.failed || x.outOfRange != y.outOfRange || x.total != y.total)
        std::abort();
    if (std::memcmp(a.get(), b.get(), size_t(r.size)) != 0)
        std::abort();
    if (x.outOfRange && !x.failed)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    for (const Range& r : kRanges) {
        Check<HexParser>(r, text, size);
        Check<MotParser>(r, text, size);
    }
    return 0;
}
