// How OpenDocument code tests element and attribute names. Names are compared
// with their customary prefixes ("text:p", "table:number-rows-repeated"):
// every part is parsed with ODF_PREFIXES, so a file that binds a namespace to
// another prefix (or makes it the default one) reads the same.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fw/xml.h"

namespace qor::odf {

using fw::xml::Node;

inline constexpr std::array<fw::xml::CanonicalPrefix, 16> ODF_PREFIXES = {{
    {"urn:oasis:names:tc:opendocument:xmlns:office:1.0", "office"},
    {"urn:oasis:names:tc:opendocument:xmlns:style:1.0", "style"},
    {"urn:oasis:names:tc:opendocument:xmlns:text:1.0", "text"},
    {"urn:oasis:names:tc:opendocument:xmlns:table:1.0", "table"},
    {"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0", "draw"},
    {"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0", "fo"},
    {"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0", "svg"},
    {"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0", "number"},
    {"urn:oasis:names:tc:opendocument:xmlns:presentation:1.0", "presentation"},
    {"urn:oasis:names:tc:opendocument:xmlns:chart:1.0", "chart"},
    {"urn:oasis:names:tc:opendocument:xmlns:meta:1.0", "meta"},
    {"urn:oasis:names:tc:opendocument:xmlns:config:1.0", "config"},
    {"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0", "manifest"},
    {"urn:org:documentfoundation:names:experimental:office:xmlns:loext:1.0", "loext"},
    {"http://www.w3.org/1999/xlink", "xlink"},
    {"http://purl.org/dc/elements/1.1/", "dc"},
}};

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
