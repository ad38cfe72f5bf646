// Small text helpers shared by the Office Open XML readers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fw/xml.h"

namespace qor::ooxml {

// ASCII letters changed case; other bytes (UTF-8 included) unchanged.
inline std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

inline std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// An attribute's value as owned text, or none.
inline std::optional<std::string> attrText(const fw::xml::Node& element, std::string_view name) {
    auto value = element.attr(name);
    return value ? std::optional<std::string>(std::string(*value)) : std::nullopt;
}

}  // namespace qor::ooxml
