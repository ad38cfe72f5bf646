// Metrics of the standard 14 fonts: descriptor values and 256 widths each,
// parsed once from the compiled-in table made from Adobe's AFM files. The
// Latin fonts' widths are indexed by WinAnsiEncoding code; Symbol's and
// ZapfDingbats' by their own codes (approximate values).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qor::pdf {

struct Standard14Metrics {
    std::string name, family, weight;
    int flags = 0;
    std::array<double, 4> bbox{};
    double ascent = 0, descent = 0, capHeight = 0, xHeight = 0, stemV = 0, stemH = 0, italicAngle = 0;
    std::array<int, 256> widths{};
};

bool isStandard14(std::string_view name);
// The metrics of one of the fourteen names; another fails with
// "fonts/unknown-standard14".
const Standard14Metrics& lookupStandard14(std::string_view name);

}  // namespace qor::pdf
