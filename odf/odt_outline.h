// Outline numbering of headings: the counters of the document's
// text:outline-style and the labels they make ("1.2", "A)", "iv.").
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "fw/xml.h"

namespace qor::odf {

using fw::xml::Node;

inline constexpr int kOutlineLevels = 10;

// A number in an ODF number format: "a"/"A" letters (a..z, aa, ab, ...),
// "i"/"I" Roman numerals, anything else decimal.
std::string formatNumber(std::int64_t number, std::string_view format);

class OutlineNumbering {
public:
    // `outlineStyle` is styles.xml's text:outline-style, or null (no labels).
    explicit OutlineNumbering(const Node* outlineStyle);

    // The label of a heading at `level`, moving the counters; none when its
    // level is not numbered or it is a list header. `restart` starts the
    // level again, at `startValue` when given.
    std::optional<std::string> next(std::int64_t level, bool listHeader, bool restart,
                                    std::optional<std::int64_t> startValue);

private:
    struct Level {
        const Node* style = nullptr;
        std::int64_t start = 1;
        std::int64_t counter = 0;
        bool counted = false;
    };
    std::array<Level, kOutlineLevels + 1> levels_{};  // 1-based
};

}  // namespace qor::odf
