// Small text helpers shared by the Office Open XML readers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fw/ascii.h"
#include "fw/xml.h"

namespace qor::ooxml {

using fw::lowerAscii;
using fw::upperAscii;

// An attribute's value as owned text, or none.
inline std::optional<std::string> attrText(const fw::xml::Node& element, std::string_view name) {
    auto value = element.attr(name);
    return value ? std::optional<std::string>(std::string(*value)) : std::nullopt;
}

}  // namespace qor::ooxml
