// How the text of one font is read: the character codes a shown string
// splits into, the Unicode text of each code, each code's advance, and
// whether the font writes vertically or looks bold. Built from the font
// dictionary (simple, Type 3 and composite fonts), its encoding and
// /Differences, its ToUnicode and CID CMaps, the glyph list and the
// standard 14 metrics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/filters.h"
#include "pdf/font_widths.h"
#include "pdf/object.h"
#include "pdf/pages.h"

namespace qor::pdf {

// One character code of a shown string and the number of bytes it took.
struct CharCode {
    std::uint32_t code = 0;
    std::uint8_t bytes = 1;
};

// The text of a shown string and how many of its codes gave text.
struct ShownText {
    std::string text;  // UTF-8
    std::size_t decoded = 0;
    std::size_t undecodable = 0;
};

class FontDecoder {
public:
    struct Impl;
    explicit FontDecoder(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

    const std::string& subtype() const noexcept;
    int cidBytes() const noexcept;  // 2 for Type0 fonts, else 1
    bool vertical() const noexcept;
    bool bold() const noexcept;

    std::vector<CharCode> split(std::string_view bytes) const;
    // The UTF-8 text of one code, nothing when it cannot be decoded.
    std::optional<std::string> decode(std::uint32_t code) const;
    // The same appended to `out`, without a copy; false when it cannot be decoded.
    bool appendText(std::uint32_t code, std::string& out) const;
    // The advance of a code in thousandths of text space, and whether it
    // had to be guessed.
    Width width(std::uint32_t code, int bytes) const;

private:
    std::shared_ptr<Impl> impl_;
};

// The decoder of a font dictionary (given directly or by reference). Fails
// when the dictionary does not type (a PdfError "pdf/font/...") or its
// ToUnicode CMap does not decode (a PdfError of the filters) or parse (a
// fonts::FontError "fonts/tou-..."); both are fw::Error, and the caller
// treats that font as missing.
FontDecoder buildDecoder(const Object& font, const Resolver& resolve, const FilterOptions& filters = {});

// Splits and decodes a shown string.
ShownText decodeShow(const FontDecoder& decoder, std::string_view bytes);

}  // namespace qor::pdf
