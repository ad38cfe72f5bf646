// Helpers of the package layer that every OOXML reader uses on parts: the
// on/off values of WordprocessingML, SpreadsheetML and DrawingML attributes,
// and the type of a picture part by its first bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qor::ooxml {

// An on/off value (ST_OnOff): absent means on; "0", "false" and "off" are off,
// anything else on.
bool isOn(std::optional<std::string_view> value);

// The type of a picture by its first bytes (PNG, JPEG, GIF, BMP, WebP, TIFF),
// else "application/octet-stream".
std::string sniffImageType(std::span<const std::uint8_t> bytes);

}  // namespace qor::ooxml
