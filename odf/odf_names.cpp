/*
 * Reads integer attributes leniently, giving none for unusable text instead of throwing.
 */
#include "odf/odf_names.h"

#include <limits>

namespace qor::odf {

std::optional<std::int64_t> intAttr(const Node& element, std::string_view qualifiedName) {
    auto value = element.attr(qualifiedName);
    if (!value) return std::nullopt;
    std::string_view text = *value;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
        text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A lone sign or a sign followed by a letter is no number, while " -12px" gives -12.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        int digit = c - '0';
        // Testing before multiplying avoids signed overflow. Once at kMax the value stays there,
        // and its negation still fits.
        number = number > (kMax - digit) / 10 ? kMax : number * 10 + digit;
    }
    return negative ? -number : number;
}

}  // namespace qor::odf
