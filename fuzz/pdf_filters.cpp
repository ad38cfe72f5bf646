// The stream filter chain on arbitrary data. The first byte picks up to two
// filters and a predictor; the second the predictor's columns. Every stage
// must respect the output limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "pdf/filters.h"
#include "pdf/pdf_errors.h"

namespace {

using namespace qor::pdf;

constexpr const char* kFilters[] = {"FlateDecode", "LZWDecode", "ASCIIHexDecode", "ASCII85Decode",
                                    "RunLengthDecode", "DCTDecode", "Fl", "Crypt"};
constexpr std::size_t kLimit = 1u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::uint8_t mode = data[0];
    std::vector<std::string> filters = {kFilters[mode & 7]};
    if (mode & 8) filters.emplace_back(kFilters[(mode >> 4) & 7]);
    Dict params;
    if (mode & 0x80) {
        static constexpr int kPredictors[] = {1, 2, 10, 11, 12, 13, 14, 15};
        params.set("Predictor", Object::integer(kPredictors[data[1] & 7]));
        params.set("Columns", Object::integer((data[1] >> 3) + 1));
        params.set("Colors", Object::integer((data[1] & 0x40) ? 3 : 1));
        params.set("EarlyChange", Object::integer((data[1] >> 7) & 1));
    }
    std::vector<FilterParams> slots(filters.size(), nullptr);
    slots[0] = &params;
    try {
        Decoded decoded = decodeChain({data + 2, size - 2}, filters, slots, {.maxOutput = kLimit});
        // A pass-through stage may carry the input on; nothing may exceed the limit.
        if (decoded.bytes.size() > std::max(kLimit, size)) std::abort();
    } catch (const PdfError&) {
    }
    return 0;
}
