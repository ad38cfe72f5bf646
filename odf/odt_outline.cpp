/*
 * Keeps one counter per outline level and builds heading labels from them. The constructor files
 * the level styles by number; each counted heading then moves its own counter, resets the deeper
 * ones and joins the shown levels with dots. Labels therefore depend on headings arriving in
 * document order.
 */
#include "odf/odt_outline.h"

#include <algorithm>

#include "core/text.h"
#include "odf/odf_names.h"

namespace qor::odf {

namespace {

// There is no zero digit, hence the minus one at each step: 28 gives 'b' (27 % 26 = 1), then 27 /
// 26 = 1 gives 'a', so "ab". Zero would give "".
std::string letters(std::int64_t number, bool upper) {
    std::string out;
    for (; number > 0; number = (number - 1) / 26) out.insert(out.begin(), static_cast<char>((upper ? 'A' : 'a') + (number - 1) % 26));
    return out;
}

// Takes the largest value that fits each time; the pairs such as "cm" make subtraction
// unnecessary: 1994 is m, cm, xc, iv.
std::string roman(std::int64_t number, bool upper) {
    static constexpr std::pair<int, std::string_view> kNumerals[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
        {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
    std::string out;
    for (const auto& [value, numeral] : kNumerals)
        for (; number >= value; number -= value) out += numeral;
    if (upper) std::transform(out.begin(), out.end(), out.begin(), [](char c) { return static_cast<char>(c - 'a' + 'A'); });
    return out;
}

}  // namespace

std::string formatNumber(std::int64_t number, std::string_view format) {
    // Letters and numerals grow with the number: beyond these a hostile start
    // value would make kilobytes of label, so such numbers stay decimal.
    constexpr std::int64_t kMaxLettered = 100000;
    if (number > 0 && number <= kMaxLettered) {
        if (format == "a" || format == "A") return letters(number, format == "A");
        if (format == "i" || format == "I") return roman(number, format == "I");
    }
    return std::to_string(number);
}

// The first style for a level wins. The nodes are kept by pointer and must outlive this object.
OutlineNumbering::OutlineNumbering(const Node* outlineStyle) {
    if (!outlineStyle) return;
    for (const Node* child : outlineStyle->children) {
        if (!isNamed(child, "text:outline-level-style")) continue;
        auto level = intAttr(*child, "text:level");
        if (!level || *level < 1 || *level > kOutlineLevels || levels_[*level].style) continue;
        levels_[*level].style = child;
        auto start = intAttr(*child, "text:start-value");
        levels_[*level].start = start ? *start : 1;
    }
}

std::optional<std::string> OutlineNumbering::next(std::int64_t level, bool listHeader, bool restart,
                                                  std::optional<std::int64_t> startValue) {
    if (level < 1 || level > kOutlineLevels) return std::nullopt;
    Level& own = levels_[level];
    // Leaving here, or for a list header, touches no counter, so deeper levels also carry on.
    if (!own.style || attrOr(*own.style, "style:num-format").empty()) return std::nullopt;
    if (listHeader) return std::nullopt;

    if (restart) {
        own.counter = startValue.value_or(own.start);
    } else {
        // The first heading takes the start value; at INT64_MAX the count returns there instead of
        // overflowing.
        own.counter = own.counted && own.counter < INT64_MAX ? own.counter + 1 : own.start;
    }
    own.counted = true;
    for (std::int64_t deeper = level + 1; deeper <= kOutlineLevels; ++deeper) levels_[deeper].counted = false;

    auto shown = intAttr(*own.style, "text:display-levels").value_or(1);
    // Showing 2 levels at level 3 joins levels 2 and 3.
    shown = std::clamp<std::int64_t>(shown, 1, level);
    std::string numbers;
    for (std::int64_t l = level - shown + 1; l <= level; ++l) {
        const Level& at = levels_[l];
        std::string_view format = at.style ? attrOr(*at.style, "style:num-format") : std::string_view("1");
        if (!numbers.empty()) numbers += '.';
        // A parent not yet counted shows its start value without being counted: a level-2 heading
        // that comes first can read "1.1".
        numbers += formatNumber(at.counted ? at.counter : at.start, format);
    }
    std::string label = std::string(attrOr(*own.style, "style:num-prefix")) + numbers +
                        std::string(attrOr(*own.style, "style:num-suffix"));
    return std::string(core::trimWhite(label));
}

}  // namespace qor::odf
