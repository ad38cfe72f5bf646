/*
 * Turns the bytes of a shown string into text, widths and writing direction for one font.
 * buildDecoder reads the font dictionary into an Impl, and the FontDecoder methods then only read
 * it. split cuts a string into codes, appendText or decode gives a code's text, and width looks up
 * its advance through the CID. Simple fonts have the answers for their 256 codes computed during
 * the build, while composite fonts resolve each code when asked. decodeShow runs the splitting and
 * text steps together.
 */
#include "pdf/font_decoder.h"

#include <algorithm>
#include <cctype>

#include "fw/error.h"
#include "pdf/cmap_to_unicode.h"
#include "pdf/font_builtin_encoding.h"
#include "pdf/font_cid_mapping.h"
#include "pdf/font_encoding.h"
#include "pdf/font_type.h"
#include "pdf/font_widths.h"
#include "pdf/glyph_names.h"
#include "pdf/tex_math.h"
#include "pdf/unicode_text.h"

namespace qor::pdf {

namespace {

// The ForceBold bit of /Flags, bit position 19 (1 << 18).
constexpr std::int64_t kForceBoldFlag = 262144;

enum class SymbolRemap { None, Symbol, Wingdings };

std::string lower(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char above 127 can be.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Finds the word only where no letter or digit touches it: `x-demi` matches, `academic` does not.
bool containsWord(const std::string& text, std::string_view word) {
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        bool startsWord = at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]));
        std::size_t end = at + word.size();
        bool endsWord = end == text.size() || !std::isalnum(static_cast<unsigned char>(text[end]));
        if (startsWord && endsWord) return true;
    }
    return false;
}

bool boldName(std::string_view baseFont) {
    std::string name = lower(withoutSubsetPrefix(baseFont));
    for (std::string_view word : {"bold", "black", "heavy"}) {
        if (name.find(word) != std::string::npos) return true;  // semibold, demibold, extrabold, ultrabold too
    }
    // These short forms are matched strictly, since a plain search would go wrong: `X-Medi` is
    // bold but `X-Medium` is not.
    return containsWord(name, "demi") || name.ends_with("-medi") || name.ends_with("-mediital");
}

bool boldDescriptor(const Object& descriptor, const Resolver& resolve) {
    Object weight = resolveOrNull(descriptor.get("FontWeight"), resolve);
    Object flags = resolveOrNull(descriptor.get("Flags"), resolve);
    return (weight.isNumber() && weight.asNumber() >= 600) || (flags.isInt() && (flags.asInt() & kForceBoldFlag) != 0);
}

}  // namespace

// What buildDecoder learned about the font. Simple fonts fill encoding and byteTexts; composite
// fonts leave both empty and may have cmap, cidIndex and codespaceSizes instead. An empty
// byteTexts is how the lookups tell the two kinds apart.
struct FontDecoder::Impl {
    std::string subtype;
    int cidBytes = 1;
    bool vertical = false, bold = false;
    std::optional<ToUnicodeMap> toUnicode;
    SymbolRemap remap = SymbolRemap::None;
    bool dingbats = false;
    std::optional<Encoding> encoding;
    std::optional<TexMathScheme> texMath;
    bool unicodeCMap = false;
    std::optional<CidCMap> cmap;
    bool fixedPairs = false;  // every codespace range is two bytes wide
    std::vector<int> codespaceSizes;  // distinct byte counts, increasing
    std::optional<FontWidths> widths;
    std::optional<CidIndex> cidIndex;
    std::vector<std::optional<std::string>> byteTexts;  // a simple font's 256 answers, worked out once

    // Takes a code with the private-use base 0xF000 already removed. For Wingdings, U+F0A7 arrives
    // as 167 and becomes a small black square. Nothing means the caller keeps the text it had.
    std::optional<std::string> remapped(std::uint32_t code) const {
        if (remap == SymbolRemap::Symbol) {
            const std::string& glyph = lookupEncoding("SymbolEncoding")[code & 0xFF];
            return glyph.empty() ? std::nullopt : glyphNameToUnicode(glyph);
        }
        if (remap == SymbolRemap::Wingdings) {
            if (code == 167) return std::string("\u25AA");
            if (code == 252) return std::string("\u2713");
        }
        return std::nullopt;
    }

    // The CID of a code, 0 when unmapped.
    std::uint32_t cidOf(std::uint32_t code, int bytes) const { return cidIndex ? cidIndex->cidOf(code, bytes).value_or(0) : 0; }

    // The text of a code by the rules, first result wins.
    std::optional<std::string> resolve(std::uint32_t code) const;

    // Null when the font has no encoding, as with composite fonts, or when the slot is empty. The
    // pointer is into encoding itself.
    const std::string* glyphOf(std::uint32_t code) const {
        if (!encoding || code > 255 || (*encoding)[code].empty()) return nullptr;
        return &(*encoding)[code];
    }
};

const std::string& FontDecoder::subtype() const noexcept { return impl_->subtype; }
int FontDecoder::cidBytes() const noexcept { return impl_->cidBytes; }
bool FontDecoder::vertical() const noexcept { return impl_->vertical; }
bool FontDecoder::bold() const noexcept { return impl_->bold; }

std::vector<CharCode> FontDecoder::split(std::string_view bytes) const {
    std::vector<CharCode> codes;
    auto byteAt = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
    // Fixed-width codes need no range matching. Bytes left over at the end are dropped: five bytes
    // in a two-byte font give two codes.
    if (!impl_->cmap || impl_->fixedPairs) {
        std::size_t step = impl_->cmap ? 2 : static_cast<std::size_t>(impl_->cidBytes);
        codes.reserve(bytes.size() / step);
        for (std::size_t i = 0; i + step <= bytes.size(); i += step) {
            std::uint32_t code = 0;
            // The first byte is the most significant: 12 34 becomes 0x1234.
            for (std::size_t k = 0; k < step; ++k) code = code << 8 | byteAt(i + k);
            codes.push_back({code, static_cast<std::uint8_t>(step)});
        }
        return codes;
    }
    const auto& ranges = impl_->cmap->codespace;
    for (std::size_t pos = 0; pos < bytes.size();) {
        std::size_t remaining = bytes.size() - pos;
        int taken = 0;
        for (int size : impl_->codespaceSizes) {
            // Sizes increase, so once one no longer fits, the later ones cannot either. The same
            // order makes the shortest matching code win.
            if (static_cast<std::size_t>(size) > remaining) break;
            for (const CodespaceRange& range : ranges) {
                if (range.bytes != size) continue;
                bool inside = true;
                for (int k = 0; k < size && inside; ++k) {
                    int shift = 8 * (size - 1 - k);
                    std::uint32_t b = byteAt(pos + k);
                    // Each byte is checked against its own bounds, not the code as one number. In
                    // the range 8140 to 9FFC, 8240 is inside but 8210 is not, because its second
                    // byte is below 40.
                    inside = b >= ((range.low >> shift) & 0xFF) && b <= ((range.high >> shift) & 0xFF);
                }
                if (inside) {
                    taken = size;
                    break;
                }
            }
            if (taken) break;
        }
        // Bytes outside the ranges are consumed at the shortest code size, or whatever is left, so
        // the loop moves on and the code is reported instead of lost. readCidMapping never returns
        // a mapping without ranges, so front() exists.
        if (!taken) taken = static_cast<int>(std::min<std::size_t>(impl_->codespaceSizes.front(), remaining));
        std::uint32_t code = 0;
        for (int k = 0; k < taken; ++k) code = code << 8 | byteAt(pos + k);
        codes.push_back({code, static_cast<std::uint8_t>(taken)});
        pos += static_cast<std::size_t>(taken);
    }
    return codes;
}

std::optional<std::string> FontDecoder::Impl::resolve(std::uint32_t code) const {
    const Impl& font = *this;
    const std::string* glyph = font.glyphOf(code);
    // A known TeX math font trusts its glyph names ahead of its ToUnicode map.
    if (font.texMath && glyph) {
        if (auto text = texMathGlyphText(*font.texMath, *glyph)) return text;
    }
    bool replacement = false;
    if (font.toUnicode) {
        if (auto text = font.toUnicode->lookup(code); text && !text->empty()) {
            std::int64_t single = singleCodePoint(*text);
            // A private-use text such as U+F061 becomes code 0x61 in the font's own symbol set. If
            // the remap knows no answer, the private-use text is returned as it is.
            if (single >= 0xF020 && single <= 0xF0FF && font.remap != SymbolRemap::None) {
                if (auto remapped = font.remapped(static_cast<std::uint32_t>(single - 0xF000))) return remapped;
            }
            if (single != 0xFFFD) return text;
            replacement = true;  // a last resort: anything better below wins
        }
    }
    if (glyph) {
        auto text = font.dingbats ? dingbatsNameToUnicode(*glyph) : glyphNameToUnicode(*glyph);
        if (text) return text;
    }
    // Comes before the Unicode CMap rule, so for a code mapped to U+FFFD only a glyph name can do
    // better.
    if (replacement) return std::string("\uFFFD");
    // Here the code is itself the character: 0x4E00 gives U+4E00. Surrogates are excluded because
    // half a pair is no character.
    if (font.unicodeCMap && code > 0 && code <= 0xFFFF && (code < 0xD800 || code > 0xDFFF)) {
        std::string text;
        appendCodePoint(text, code);
        return text;
    }
    return std::nullopt;
}

std::optional<std::string> FontDecoder::decode(std::uint32_t code) const {
    // A filled table answers for simple fonts, and codes of 256 and up have no text there.
    if (!impl_->byteTexts.empty()) return code < 256 ? impl_->byteTexts[code] : std::nullopt;
    return impl_->resolve(code);
}

// Leaves out unchanged when it returns false. It gives the text decode would, but appends straight
// from the stored strings where it can, without a temporary copy.
bool FontDecoder::appendText(std::uint32_t code, std::string& out) const {
    const Impl& font = *impl_;
    if (!font.byteTexts.empty()) {
        if (code >= 256 || !font.byteTexts[code]) return false;
        out += *font.byteTexts[code];
        return true;
    }
    // The common case of composite fonts: a ToUnicode text that needs no
    // second look (not empty, not a private-use or replacement character).
    if (const std::string* text = font.toUnicode ? font.toUnicode->stored(code) : nullptr) {
        // Lead byte EF covers U+F000 to U+FFFF, wider than the cases that need care. A harmless
        // character such as U+FF01 merely takes the slower way through resolve.
        bool privateOrReplacement = text->size() == 3 && static_cast<unsigned char>((*text)[0]) == 0xEF;
        if (!text->empty() && !privateOrReplacement) {
            out += *text;
            return true;
        }
    }
    auto text = font.resolve(code);
    if (!text) return false;
    out += *text;
    return true;
}

// Needs the byte count as well as the code, since the CID lookup takes both. A code without a CID
// is measured as CID 0.
Width FontDecoder::width(std::uint32_t code, int bytes) const { return impl_->widths->width(code, impl_->cidOf(code, bytes)); }

namespace {

using Impl = FontDecoder::Impl;

// The CID mapping of a composite font, how its strings split, and whether it
// writes vertically.
void readCompositeMapping(Impl& impl, const Object& encoding, const Resolver& resolve, const FilterOptions& filters) {
    impl.cmap = readCidMapping(encoding, resolve, filters);
    if (impl.cmap) {
        bool allPairs = true;
        for (const CodespaceRange& range : impl.cmap->codespace) {
            allPairs = allPairs && range.bytes == 2;
            auto& sizes = impl.codespaceSizes;
            // Keeps one entry per size. Sorting afterwards is what split relies on for trying
            // short codes first.
            if (std::find(sizes.begin(), sizes.end(), range.bytes) == sizes.end()) sizes.push_back(range.bytes);
        }
        std::sort(impl.codespaceSizes.begin(), impl.codespaceSizes.end());
        impl.fixedPairs = allPairs;
        impl.cidIndex.emplace(*impl.cmap);
    }
    impl.unicodeCMap = encoding.isName() && isUnicodeCMapName(encoding.asName());
    // Without a mapping, as for predefined CMaps other than Identity, the -V ending of the name is
    // the remaining sign of vertical writing.
    impl.vertical = impl.cmap ? impl.cmap->wMode == 1 : encoding.isName() && encoding.asName().ends_with("-V");
}

// The ToUnicode map, and the remap of private-use texts that only fonts
// with one need. Fails when the stream does not decode or parse.
void readToUnicode(Impl& impl, const TypedFont& font, const Resolver& resolve, const FilterOptions& filters) {
    Object toUnicode = resolveOrNull(font.toUnicode, resolve);
    // Returning here leaves remap at None, so private-use remapping stays off for fonts without a
    // ToUnicode stream.
    if (!toUnicode.isStream()) return;
    Decoded decoded = decodeStream(toUnicode, filters);
    impl.toUnicode = parseToUnicode({reinterpret_cast<const char*>(decoded.bytes.data()), decoded.bytes.size()});
    std::string_view family = baseFamilyName(font.baseFont);
    if (family == "Symbol" || family == "SymbolMT") impl.remap = SymbolRemap::Symbol;
    else if (family == "Wingdings") impl.remap = SymbolRemap::Wingdings;
}

// A simple font's encoding: /Encoding with its parts resolved, over the
// font program's built-in encoding where that stands in for the standard one.
Encoding readSimpleEncoding(const TypedFont& font, Object encoding, const Object& descriptor, const Resolver& resolve,
                            const FilterOptions& filters) {
    if (encoding.isDict()) {
        // The entries go into a new dictionary, leaving the document's object as it was. Only the
        // two keys that shape the encoding are resolved.
        Dict resolved;
        for (const auto& [key, value] : encoding.asDict().entries()) {
            resolved.set(key, key == "Differences" || key == "BaseEncoding" ? resolveOrNull(value, resolve) : value);
        }
        encoding = Object::dict(std::move(resolved));
    }
    std::optional<Encoding> builtIn;
    bool type1 = font.subtype == "Type1" || font.subtype == "MMType1";
    // The font program is opened only when /Encoding leaves the base open. A named encoding or an
    // explicit /BaseEncoding saves decoding it.
    if (type1 && (encoding.isNull() || (encoding.isDict() && !encoding.dictOf()->has("BaseEncoding")))) {
        builtIn = builtInEncoding(font, descriptor, resolve, filters);
    }
    try {
        return resolveEncoding(encoding, builtIn ? &*builtIn : nullptr);
    } catch (const fw::Error&) {
        // An /Encoding of the wrong shape tells nothing: read the font as if it had none.
        return resolveEncoding(Object(), builtIn ? &*builtIn : nullptr);
    }
}

// Bold by the names or descriptors of the font and its first descendant.
bool readBold(const TypedFont& font, const Object& descriptor, const Resolver& resolve) {
    if (boldName(font.baseFont) || boldDescriptor(descriptor, resolve)) return true;
    Object descendants = resolveOrNull(font.descendantFonts, resolve);
    // For a composite font the descriptor normally sits on the descendant, so the check goes on
    // there when the top-level font shows nothing bold.
    if (!descendants.isArray() || descendants.asArray().empty()) return false;
    Object first = resolveOrNull(descendants.asArray().front(), resolve);
    const Object& baseFont = first.get("BaseFont");
    return (baseFont.isName() && boldName(baseFont.asName())) ||
           boldDescriptor(resolveOrNull(first.get("FontDescriptor"), resolve), resolve);
}

}  // namespace

// Errors are not caught here: an undecodable ToUnicode stream makes the build throw, which
// tryBuildDecoder turns into nothing.
FontDecoder buildDecoder(const Object& fontObject, const Resolver& resolve, const FilterOptions& filters) {
    TypedFont font = typeFont(fontObject.isRef() ? resolve(fontObject) : fontObject);
    auto impl = std::make_shared<Impl>();
    impl->subtype = font.subtype;
    const bool composite = font.subtype == "Type0";
    // The code length split uses when no CID mapping could be read.
    impl->cidBytes = composite ? 2 : 1;
    Object encoding = resolveOrNull(font.encoding, resolve);
    Object descriptor = resolveOrNull(font.fontDescriptor, resolve);
    if (composite) readCompositeMapping(*impl, encoding, resolve, filters);
    readToUnicode(*impl, font, resolve, filters);
    impl->dingbats = lower(baseFamilyName(font.baseFont)).find("dingbats") != std::string::npos;
    if (!composite) {
        impl->encoding = readSimpleEncoding(font, encoding, descriptor, resolve, filters);
        impl->texMath = texMathSchemeOf(withoutSubsetPrefix(font.baseFont));
    }
    // The widths are built from the encoding and from whether a CID mapping exists, so both must
    // be settled before this line.
    impl->widths.emplace(font, resolve, impl->encoding ? &*impl->encoding : nullptr, impl->cmap.has_value());
    impl->bold = readBold(font, descriptor, resolve);
    if (!composite) {
        impl->byteTexts.reserve(256);
        // Must come after the ToUnicode map, remap, dingbats flag, encoding and TeX scheme are
        // set, because resolve consults them and its answers are frozen here.
        for (std::uint32_t code = 0; code < 256; ++code) impl->byteTexts.push_back(impl->resolve(code));
    }
    return FontDecoder(std::move(impl));
}

// The counters count codes, not characters: a ligature code whose text is `fi` adds two letters
// but one to decoded. Undecodable codes leave no mark in the text.
ShownText decodeShow(const FontDecoder& decoder, std::string_view bytes) {
    ShownText shown;
    for (const CharCode& code : decoder.split(bytes)) {
        if (decoder.appendText(code.code, shown.text)) ++shown.decoded;
        else ++shown.undecodable;
    }
    return shown;
}

}  // namespace qor::pdf
