/*
 * Works out which glyph name each byte code has according to the font program itself.
 * builtInEncoding decodes the embedded program when the descriptor marks the font symbolic, cuts
 * the view to kMaxFontProgramScan, and passes it either to the small tokenizer behind
 * type1ClearTextEncoding or to the CFF readers. A project error on that path is swallowed and
 * control falls through to the tables chosen by font name, which apply only to fonts with no
 * embedded program.
 */
#include "pdf/font_builtin_encoding.h"

#include <charconv>

#include "fw/error.h"
#include "pdf/cff_encoding.h"
#include "pdf/postscript_chars.h"

namespace qor::pdf {

namespace {

// The Symbolic bit of a descriptor's /Flags, bit position 3 in PDF numbering.
constexpr std::int64_t kSymbolicFlag = 4;


// Just enough PostScript tokens for `dup 65 /A put`: words and /names.
class Tokens {
public:
    explicit Tokens(std::string_view text) : text_(text) {}
    // An empty view means the end of the text, since a real token has at least one character.
    // Tokens are views into the caller's text, which must outlive them.
    std::string_view next() {
        while (pos_ < text_.size() && (isPostScriptSpace(text_[pos_]) || text_[pos_] == '%')) {
            if (text_[pos_] == '%') {
                while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
            } else {
                ++pos_;
            }
        }
        if (pos_ >= text_.size()) return {};
        std::size_t start = pos_;
        ++pos_;  // a delimiter is a token by itself, or starts a /name
        // A slash ends the word before it, so `dup 65/A put` still splits into dup, 65, /A and
        // put.
        if (!isPostScriptDelimiter(text_[start]) || text_[start] == '/') {
            while (pos_ < text_.size() && !isPostScriptSpace(text_[pos_]) && !isPostScriptDelimiter(text_[pos_])) ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

std::optional<int> integer(std::string_view word) {
    int value = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word must be a decimal number: `8#101` stops at the # and gives nothing, so that
    // entry is skipped.
    if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return value;
}

// The clear-text part of a Type 1 program: a PFB segment when it is one,
// else the first /Length1 bytes; never past the program's end.
std::string_view clearTextOf(std::string_view program, const Object& length1) {
    if (program.size() >= 6 && static_cast<unsigned char>(program[0]) == 0x80 && program[1] == 1) {
        std::size_t length = 0;
        // The segment length is little-endian, hence the walk from byte 5 down to byte 2: 00 10 00
        // 00 gives 4096. A length past the end is clamped by substr.
        for (int i = 5; i >= 2; --i) length = length << 8 | static_cast<unsigned char>(program[i]);
        return program.substr(6, length);
    }
    if (length1.isInt() && length1.asInt() > 0) return program.substr(0, static_cast<std::size_t>(length1.asInt()));
    return program;
}

}  // namespace

Encoding type1ClearTextEncoding(std::string_view clearText) {
    Tokens tokens(clearText);
    std::string_view token;
    while (!(token = tokens.next()).empty() && token != "/Encoding") {}
    if (token.empty()) return lookupEncoding("StandardEncoding");
    token = tokens.next();
    if (token == "StandardEncoding") return lookupEncoding("StandardEncoding");
    Encoding encoding;
    // `dup CODE /NAME put` entries up to the `def` that ends the definition.
    std::string_view previous[3];
    for (; !token.empty() && token != "def" && token != "eexec"; token = tokens.next()) {
        // With `dup 65 /A put`, the window holds dup, 65 and /A when put arrives, so slot 65
        // becomes A. The usual filling loop `1 index exch /.notdef put` has index in the first
        // place and is passed over.
        if (token == "put" && previous[0] == "dup" && previous[2].starts_with('/')) {
            auto code = integer(previous[1]);
            std::string_view name = previous[2].substr(1);
            if (code && *code >= 0 && *code <= 255 && name != ".notdef") encoding[static_cast<std::size_t>(*code)] = name;
        }
        previous[0] = previous[1];
        previous[1] = previous[2];
        previous[2] = token;
    }
    return encoding;
}

std::optional<Encoding> builtInEncoding(const TypedFont& font, const Object& descriptor, const Resolver& resolve,
                                        const FilterOptions& filters) {
    Object flags = resolveOrNull(descriptor.get("Flags"), resolve);
    Object fontFile = resolveOrNull(descriptor.get("FontFile"), resolve);
    Object fontFile3 = resolveOrNull(descriptor.get("FontFile3"), resolve);
    // A /FontFile2 program is not read here, but it still counts as embedded and so rules out the
    // tables chosen by name below.
    bool embedded = !fontFile.isNull() || !fontFile3.isNull() || !descriptor.get("FontFile2").isNull();
    if (flags.isInt() && (flags.asInt() & kSymbolicFlag) != 0) {
        try {
            if (fontFile.isStream()) {
                Decoded program = decodeStream(fontFile, filters);
                std::string_view bytes(reinterpret_cast<const char*>(program.bytes.data()),
                                       std::min(program.bytes.size(), kMaxFontProgramScan));
                // /Length1 may be a reference, so it is resolved first. The view borrows from
                // program, which lives until the encoding is built.
                return type1ClearTextEncoding(clearTextOf(bytes, resolveOrNull(fontFile.get("Length1"), resolve)));
            }
            if (fontFile3.isStream()) {
                Decoded program = decodeStream(fontFile3, filters);
                std::span<const std::uint8_t> bytes(program.bytes.data(), std::min(program.bytes.size(), kMaxFontProgramScan));
                const Object& subtype = fontFile3.get("Subtype");
                if (subtype.isName("Type1C")) return cffEncoding(bytes);
                if (subtype.isName("OpenType")) return openTypeCffEncoding(bytes);
            }
        } catch (const fw::Error&) {
            // A program that does not read gives no encoding.
        }
    }
    // Also reached by fonts without the symbolic flag; the name must match exactly.
    if (!embedded && font.baseFont == "Symbol") return lookupEncoding("SymbolEncoding");
    if (!embedded && font.baseFont == "ZapfDingbats") return lookupEncoding("ZapfDingbatsEncoding");
    return std::nullopt;
}

}  // namespace qor::pdf
