/*
 * Interprets on/off attribute values and recognises pictures by their leading bytes, without using
 * names or declared content types.
 */
#include "ooxml/opc_parts.h"

namespace qor::ooxml {

// The comparison is case-sensitive, so "False" counts as on.
bool isOn(std::optional<std::string_view> value) { return !value || (*value != "0" && *value != "false" && *value != "off"); }

std::string sniffImageType(std::span<const std::uint8_t> b) {
    // Makes the reads of b[0] to b[3] below valid; WebP checks for 12 bytes itself because it
    // reads up to b[11].
    if (b.size() < 4) return "application/octet-stream";
    if (b[0] == 0x89 && b[1] == 0x50 && b[2] == 0x4E && b[3] == 0x47) return "image/png";
    if (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return "image/jpeg";
    if (b[0] == 0x47 && b[1] == 0x49 && b[2] == 0x46 && b[3] == 0x38) return "image/gif";
    if (b[0] == 0x42 && b[1] == 0x4D) return "image/bmp";
    if (b.size() >= 12 && b[0] == 0x52 && b[1] == 0x49 && b[2] == 0x46 && b[3] == 0x46 && b[8] == 0x57 &&
        b[9] == 0x45 && b[10] == 0x42 && b[11] == 0x50)
        return "image/webp";
    if ((b[0] == 0x49 && b[1] == 0x49 && b[2] == 0x2A && b[3] == 0x00) ||
        (b[0] == 0x4D && b[1] == 0x4D && b[2] == 0x00 && b[3] == 0x2A))
        return "image/tiff";
    return "application/octet-stream";
}

}  // namespace qor::ooxml
