// The CID mapping of a composite font's /Encoding: Identity-H and -V, or an
// embedded CMap stream with its /UseCMap chain.
#pragma once

#include <optional>

#include "pdf/cmap_cid.h"
#include "pdf/filters.h"
#include "pdf/object.h"
#include "pdf/pages.h"

namespace qor::pdf {

// Embedded CMaps built on other embedded CMaps (stack, hostile chains).
inline constexpr int kMaxUseCMapDepth = 3;

// The mapping, or nothing when the encoding gives none (a predefined CMap
// other than Identity, or an embedded one that fails to read). A mapping
// without codespace ranges gets one two-byte range when identity-based.
std::optional<CidCMap> readCidMapping(const Object& encoding, const Resolver& resolve, const FilterOptions& filters);

// Whether /Encoding names a Unicode CMap (UniGB-UCS2-H, UniJIS-UTF16-V, ...)
// whose codes are UTF-16 code units.
bool isUnicodeCMapName(std::string_view name);

}  // namespace qor::pdf
