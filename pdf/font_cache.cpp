/*
 * Turns a failed decoder build into an empty result and remembers outcomes by font reference,
 * failures included, so a broken font is not retried; fonts given directly are built on each call.
 */
#include "pdf/font_cache.h"

namespace qor::pdf {

std::optional<FontDecoder> tryBuildDecoder(const Object& font, const Resolver& resolve) {
    try {
        return buildDecoder(font, resolve, {});
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<FontDecoder> FontCache::decoderOf(const Object& font, const Resolver& resolve) {
    if (!font.isRef()) return tryBuildDecoder(font, resolve);
    if (auto found = decoders_.find(font.asRef()); found != decoders_.end()) return found->second;
    std::optional<FontDecoder> decoder = tryBuildDecoder(font, resolve);
    // A full cache still returns the decoder, just without storing it.
    if (decoders_.size() < kMaxCachedFonts) decoders_.emplace(font.asRef(), decoder);
    return decoder;
}

}  // namespace qor::pdf
