// Font decoders kept for a whole document: a font that many pages use is
// read once (its encoding, ToUnicode map and widths), not on every page.
#pragma once

#include <cstddef>
#include <map>
#include <optional>

#include "pdf/font_decoder.h"

namespace qor::pdf {

// Fonts given by reference kept at most; past it, they are read at each use
// (memory on files with very many fonts).
inline constexpr std::size_t kMaxCachedFonts = 1024;

// The decoder of a font dictionary or reference; nothing when it does not build.
std::optional<FontDecoder> tryBuildDecoder(const Object& font, const Resolver& resolve);

class FontCache {
public:
    // As tryBuildDecoder, read once per reference.
    std::optional<FontDecoder> decoderOf(const Object& font, const Resolver& resolve);

private:
    std::map<Ref, std::optional<FontDecoder>> decoders_;
};

}  // namespace qor::pdf
