// The predictors of FlateDecode and LZWDecode: TIFF 2 and the PNG row filters.
#include <cstdlib>
#include <limits>

#include "pdf/filters.h"
#include "pdf/pdf_errors.h"

namespace qor::pdf {

namespace {

// Half the range, so that adding 1 for the PNG tag byte cannot wrap to 0 and lead to a division by
// zero.
constexpr std::size_t kHuge = std::numeric_limits<std::size_t>::max() / 2;

// ceil(a × b × c / 8) without overflow; kHuge when it does not fit.
std::size_t bitsToBytes(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    // Each product is checked before it is used. Ten columns of one 1-bit color are 10 bits, and
    // (10 + 7) / 8 gives 2 bytes.
    std::uint64_t ab = 0, abc = 0;
    if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc) || abc / 8 >= kHuge) return kHuge;
    return static_cast<std::size_t>((abc + 7) / 8);
}

// Picks the neighbour closest to left + up - upLeft. Ties go to left, then up, an order the PNG
// format fixes. With left 10, up 20 and upLeft 15 the estimate is 15, so upLeft is returned.
std::uint8_t paeth(int left, int up, int upLeft) {
    int p = left + up - upLeft;
    int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(left);
    if (pb <= pc) return static_cast<std::uint8_t>(up);
    return static_cast<std::uint8_t>(upLeft);
}

// Each byte holds the difference from the same color one pixel to the left. Going left to right in
// place means that byte is already restored, and sums wrap at 256: 250 plus 10 gives 4. The first
// pixel of a row stays as stored.
void undoTiff(std::vector<std::uint8_t>& data, std::size_t rowBytes, std::size_t colors) {
    std::size_t whole = data.size() / rowBytes * rowBytes;
    for (std::size_t row = 0; row < whole; row += rowBytes) {
        for (std::size_t i = colors; i < rowBytes; ++i) data[row + i] = static_cast<std::uint8_t>(data[row + i] + data[row + i - colors]);
    }
    // Bytes of a trailing partial row are undefined; they come out as zero.
    std::fill(data.begin() + static_cast<std::ptrdiff_t>(whole), data.end(), 0);
}

std::vector<std::uint8_t> undoPng(const std::vector<std::uint8_t>& data, std::size_t rowBytes, std::size_t pixelBytes) {
    // Each stored row is one tag byte followed by rowBytes of data. The tag alone picks the
    // filter, so Predictor values 10 to 15 are decoded alike.
    std::size_t stride = rowBytes + 1;
    if (data.size() % stride != 0) {
        throwParse("pdf/flate/png-row-mismatch", "predicted stream length is not a multiple of (rowBytes+1)");
    }
    std::size_t rows = data.size() / stride;
    std::vector<std::uint8_t> out(rows * rowBytes);
    for (std::size_t r = 0; r < rows; ++r) {
        const std::uint8_t* in = data.data() + r * stride + 1;
        std::uint8_t* row = out.data() + r * rowBytes;
        // Points into the output, where the row above is already restored. The first row has none,
        // and missing neighbours count as 0.
        const std::uint8_t* above = r ? row - rowBytes : nullptr;
        std::uint8_t tag = data[r * stride];
        if (tag > 4) throwParse("pdf/flate/bad-png-filter", "unknown PNG filter tag", fw::Json::Object{{"row", r}});
        for (std::size_t i = 0; i < rowBytes; ++i) {
            int left = i >= pixelBytes ? row[i - pixelBytes] : 0;
            int up = above ? above[i] : 0;
            int upLeft = above && i >= pixelBytes ? above[i - pixelBytes] : 0;
            int predicted = 0;
            switch (tag) {
            case 1: predicted = left; break;
            case 2: predicted = up; break;
            // Summed as int, so the carry is kept: 200 and 100 average to 150.
            case 3: predicted = (left + up) / 2; break;
            case 4: predicted = paeth(left, up, upLeft); break;
            default: break;
            }
            row[i] = static_cast<std::uint8_t>(in[i] + predicted);
        }
    }
    return out;
}

}  // namespace

std::vector<std::uint8_t> unpredict(std::vector<std::uint8_t> data, FilterParams params, bool truncated) {
    std::int64_t predictor = intParam(params, "Predictor", 1);
    if (predictor == 1) return data;
    if (predictor != 2 && (predictor < 10 || predictor > 15)) {
        throwParse("pdf/flate/bad-predictor", "unsupported Predictor value", fw::Json::Object{{"predictor", predictor}});
    }
    std::int64_t columns = intParam(params, "Columns", 1);
    std::int64_t colors = intParam(params, "Colors", 1);
    std::int64_t bpc = intParam(params, "BitsPerComponent", 8);
    if (columns <= 0 || colors <= 0 || bpc <= 0) {
        throwParse("pdf/flate/bad-predictor-params", "Columns, Colors and BitsPerComponent must be > 0");
    }
    // PNG filters look back by whole bytes: three 16-bit colors give 6, and a 1-bit gray pixel
    // gives 1.
    std::size_t pixelBytes = std::max<std::size_t>(1, bitsToBytes(1, static_cast<std::uint64_t>(colors), static_cast<std::uint64_t>(bpc)));
    std::size_t rowBytes = bitsToBytes(static_cast<std::uint64_t>(columns), static_cast<std::uint64_t>(colors),
                                       static_cast<std::uint64_t>(bpc));
    bool png = predictor >= 10;
    // A stream cut short loses its partial last row, which undoPng would reject. With 4-byte PNG
    // rows the stride is 5, so 23 bytes become 20.
    if (truncated) {
        std::size_t stride = png ? rowBytes + 1 : rowBytes;
        data.resize(data.size() / stride * stride);
    }
    if (!png) {
        if (bpc != 8) throwParse("pdf/flate/tiff-bpc-unsupported", "TIFF Predictor 2 requires BitsPerComponent=8");
        undoTiff(data, rowBytes, static_cast<std::size_t>(colors) <= rowBytes ? static_cast<std::size_t>(colors) : rowBytes);
        return data;
    }
    return undoPng(data, rowBytes, pixelBytes);
}

}  // namespace qor::pdf
