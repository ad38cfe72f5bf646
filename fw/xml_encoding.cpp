/*
 * Picks an encoding from the first bytes or the XML declaration, then rewrites the bytes as UTF-8
 * where needed. Both public functions rest on detect(), which looks at byte patterns before it
 * reads a declared name. transcodeToUtf8() sends the whole text to the matching converter, while
 * readsAsUtf8() answers from a prefix and turns an unsupported name into false. No state is kept
 * between calls.
 */
#include "fw/xml_encoding.h"

#include <array>

#include "fw/ascii.h"
#include "fw/utf8.h"
#include "fw/xml.h"

namespace qor::fw::xml {

namespace {

enum class Encoding { Utf8, Utf16Le, Utf16Be, Latin1, Windows1252 };

// What windows-1252 puts in 0x80-0x9F; the five unassigned bytes keep their
// C1 code points, as browsers do.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The encoding named in an XML declaration at the very start, lower-cased;
// empty when there is none.
std::string declaredEncoding(std::string_view text) {
    if (!text.starts_with("<?xml")) return {};
    // Without "?>" the position is npos, and substr then takes the whole text as the declaration.
    const std::size_t end = text.find("?>");
    const std::string_view declaration = text.substr(0, end);
    const std::size_t key = declaration.find("encoding");
    if (key == std::string_view::npos) return {};
    std::size_t at = declaration.find_first_of("\"'", key);
    if (at == std::string_view::npos) return {};
    // The closing quote must be of the same kind as the opening one, so encoding='UTF-8' yields
    // "utf-8".
    const std::size_t close = declaration.find(declaration[at], at + 1);
    if (close == std::string_view::npos) return {};
    return lowerAscii(declaration.substr(at + 1, close - at - 1));
}

Encoding detect(std::string_view text) {
    auto startsWith = [&](std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; };
    // The explicit length 4 is needed because a plain literal would end at its first NUL. These
    // patterns catch UTF-16 that has no byte-order mark but opens with "<?".
    if (startsWith("\xFF\xFE") || startsWith(std::string_view("<\0?\0", 4))) return Encoding::Utf16Le;
    if (startsWith("\xFE\xFF") || startsWith(std::string_view("\0<\0?", 4))) return Encoding::Utf16Be;
    const std::string name = declaredEncoding(text);
    if (name.empty() || name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii") return Encoding::Utf8;
    // A declaration of UTF-16 read as 8-bit text is wrong about its bytes: they win.
    if (name == "utf-16" || name == "utf-16le" || name == "utf-16be") return Encoding::Utf8;
    if (name == "iso-8859-1" || name == "iso8859-1" || name == "iso_8859-1" || name == "latin1" || name == "latin-1" ||
        name == "l1")
        return Encoding::Latin1;
    if (name == "windows-1252" || name == "cp1252") return Encoding::Windows1252;
    throw XmlParseError("XML: unsupported encoding '" + name + "'");
}

void append(std::string& out, char32_t codePoint) {
    char buffer[4];
    out.append(buffer, utf8::encodeCodePoint(codePoint, buffer));
}

std::string fromUtf16(std::string_view bytes, bool littleEndian) {
    // An even length is what lets unit(i) read bytes[i + 1] for every even i below the size.
    if (bytes.size() % 2) throw XmlParseError("XML: malformed UTF-16");
    auto unit = [&](std::size_t i) -> char16_t {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char16_t>(littleEndian ? a | b << 8 : a << 8 | b);
    };
    std::string out;
    // Enough for the worst case: one unit gives at most 3 bytes, and a surrogate pair gives 4 for
    // its two units.
    out.reserve(bytes.size() / 2 * 3);
    std::size_t i = 0;
    // The byte-order mark is dropped, so the output starts with the document's own text.
    if (bytes.size() >= 2 && unit(0) == 0xFEFF) i = 2;
    for (; i < bytes.size(); i += 2) {
        const char16_t first = unit(i);
        if (first >= 0xDC00 && first <= 0xDFFF) throw XmlParseError("XML: malformed UTF-16");
        if (first < 0xD800 || first > 0xDBFF) {
            append(out, first);
            continue;
        }
        if (i + 3 >= bytes.size()) throw XmlParseError("XML: malformed UTF-16");
        const char16_t second = unit(i + 2);
        if (second < 0xDC00 || second > 0xDFFF) throw XmlParseError("XML: malformed UTF-16");
        // Each surrogate carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600. The extra step below skips the second unit.
        append(out, 0x10000 + ((char32_t{first} - 0xD800) << 10) + (second - 0xDC00));
        i += 2;
    }
    return out;
}

std::string fromSingleByte(std::string_view bytes, bool windows1252) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0xA0 up equal their code points in both encodings, so the table serves just
        // 0x80-0x9F. Byte 0x93 reads entry 19, U+201C, for windows-1252 but stays U+0093 for
        // Latin-1.
        if (byte < 0x80) out += c;
        else append(out, windows1252 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : char32_t{byte});
    }
    return out;
}

}  // namespace

bool readsAsUtf8(std::string_view start) {
    // A cut declaration could still name another encoding further on, whereas detect() would take
    // the missing name for UTF-8.
    if (start.starts_with("<?xml") && start.find("?>") == std::string_view::npos) return false;
    try {
        return detect(start) == Encoding::Utf8;
    } catch (const XmlParseError&) {
        return false;  // the whole-text parse reports the encoding
    }
}

std::optional<std::string> transcodeToUtf8(std::string_view bytes) {
    switch (detect(bytes)) {
        case Encoding::Utf8: {
            const std::span<const std::uint8_t> raw(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            // Well-formed input yields nothing rather than a copy, so the caller goes on with its
            // own bytes.
            if (utf8::isWellFormed(raw)) return std::nullopt;
            return utf8::fromBytes(raw);
        }
        case Encoding::Utf16Le: return fromUtf16(bytes, true);
        case Encoding::Utf16Be: return fromUtf16(bytes, false);
        case Encoding::Latin1: return fromSingleByte(bytes, false);
        case Encoding::Windows1252: return fromSingleByte(bytes, true);
    }
    return std::nullopt;
}

}  // namespace qor::fw::xml
