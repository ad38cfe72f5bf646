// How OpenDocument code tests element and attribute names. Files are read by
// their customary prefixes ("text:p", "table:number-rows-repeated"), without
// resolving namespace declarations; every name test goes through here, so
// that namespace-aware matching can replace it in this one place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fw/xml.h"

namespace qor::odf {

using fw::xml::Node;

// Whether `node` is an element named `qualifiedName`.
inline bool isNamed(const Node* node, std::string_view qualifiedName) {
    return node && node->isElement() && node->name() == qualifiedName;
}
inline bool isNamed(const Node& node, std::string_view qualifiedName) { return isNamed(&node, qualifiedName); }

// The attribute's value, or none when absent.
inline std::optional<std::string_view> attrOf(const Node& element, std::string_view qualifiedName) {
    return element.attr(qualifiedName);
}

// The attribute's value copied, or none.
inline std::optional<std::string> attrText(const Node& element, std::string_view qualifiedName) {
    auto value = element.attr(qualifiedName);
    return value ? std::optional<std::string>(std::string(*value)) : std::nullopt;
}

// The attribute's value, or "" when absent.
inline std::string_view attrOr(const Node& element, std::string_view qualifiedName) {
    return element.attr(qualifiedName).value_or(std::string_view{});
}

// First child element of that name, or null.
inline const Node* childNamed(const Node& element, std::string_view qualifiedName) {
    for (const Node* child : element.children)
        if (isNamed(child, qualifiedName)) return child;
    return nullptr;
}

// The attribute read as a lenient base-10 integer: optional sign, then the
// leading digits; none when absent or without digits. Saturates instead of
// overflowing.
std::optional<std::int64_t> intAttr(const Node& element, std::string_view qualifiedName);

}  // namespace qor::odf
