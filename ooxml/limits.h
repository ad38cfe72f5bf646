// The limits of the Office Open XML readers, each against a hostile input.
// The archive limits are the defaults of ArchiveLimits (opc_package.h); a
// request may change them, 0 switching one off.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor::ooxml {

inline constexpr std::uint64_t DEFAULT_MAX_PARTS = 8192;              // ZIP entries (entry-count bombs)
inline constexpr std::uint64_t DEFAULT_MAX_UNCOMPRESSED = 268435456;  // declared bytes in total (size bombs)
inline constexpr std::uint64_t DEFAULT_MAX_RATIO = 200;               // one entry's ratio (deflate bombs)
inline constexpr std::uint64_t DEFAULT_MAX_DEPTH = 1000;              // element nesting of markup parts

// Deepest element nesting the readers and converters walk (they recurse per
// level); deeper parts fail with "opc/xml-too-deep" even when the archive
// limit `maxDepth` is switched off or set higher.
inline constexpr std::uint64_t kMaxWalkDepth = 1000;
// Deepest DOCX list level converted; Word itself uses levels 0 to 8, and a
// deeper level would nest one empty list per level (a hostile ilvl of 10^9).
inline constexpr std::int64_t kMaxListLevel = 8;
// DOCX notes placed inside notes, at most this deep; a longer chain of
// references is reported unresolved instead of recursing through it.
inline constexpr std::size_t kMaxNoteNesting = 8;

}  // namespace qor::ooxml
