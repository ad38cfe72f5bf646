// Names shared by the Office Open XML readers: relationship types, the Word
// extension prefixes and the DrawingML units.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qor::ooxml {

// Transitional officeDocument relationship types are this namespace, "/" and
// the type's name ("/officeDocument", "/image", "/hyperlink", ...). Strict
// documents use another namespace with the same names, so readers match a
// relationship by its type's last segment (`hasRelType`).
inline constexpr std::string_view REL_TYPE_BASE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Whether `type` is the relationship type named `name` ("image", "styles").
inline bool hasRelType(std::string_view type, std::string_view name) {
    return type.size() > name.size() && type.ends_with(name) && type[type.size() - name.size() - 1] == '/';
}

// The Word extension namespaces that documents mark as ignorable.
inline constexpr std::array<std::string_view, 8> WORD_EXTENSION_PREFIXES = {
    "wp14", "w14", "w15", "w16", "w16cex", "w16cid", "w16se", "w16sdtdh"};

inline constexpr std::int64_t EMU_PER_INCH = 914400;
inline constexpr std::int64_t EMU_PER_CM = 360000;
inline constexpr std::int64_t EMU_PER_PT = 12700;
inline constexpr std::int64_t EMU_PER_PX_96 = 9525;

}  // namespace qor::ooxml
