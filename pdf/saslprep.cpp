// A revision 6 password is prepared with SASLprep before hashing, so that
// the same visible password typed on different systems gives the same bytes.
#include <vector>

#include "fw/utf8.h"
#include "pdf/security.h"

namespace qor::pdf {

namespace {

// Decodes well-formed UTF-8; nothing when the bytes are not.
std::optional<std::vector<char32_t>> codePoints(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        // The leading bits tell how many bytes follow: 0xC2 >> 5 is 6, so one. A stray
        // continuation byte such as 0x80 fits no case and gets -1.
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        // The last continuation byte must lie inside the text. For ASCII the bound is one higher,
        // so this test cannot reject it.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size() + (extra == 0 ? 1 : 0)) return std::nullopt;
        // The mask keeps the payload of the lead byte. C2 A0 gives 2, then 2 << 6 | 0x20 = 0xA0.
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            c = (c << 6) | (next & 0x3F);
        }
        out.push_back(c);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

bool mappedToNothing(char32_t c) {  // RFC 3454 B.1
    return c == 0x00AD || c == 0x034F || c == 0x1806 || (c >= 0x180B && c <= 0x180D) || (c >= 0x200B && c <= 0x200D) ||
           c == 0x2060 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF;
}

bool nonAsciiSpace(char32_t c) {  // C.1.2
    return c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool prohibited(char32_t c) {  // C.2 to C.9
    // (c & 0xFFFE) == 0xFFFE catches the last two code points of each plane, such as U+1FFFF.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x06DD || c == 0x070F || c == 0x180E || c == 0x200C ||
           c == 0x200D || c == 0x2028 || c == 0x2029 || (c >= 0x2060 && c <= 0x2063) || (c >= 0x206A && c <= 0x206F) ||
           c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFD) || (c >= 0x1D173 && c <= 0x1D17A) || (c >= 0xE000 && c <= 0xF8FF) ||
           c >= 0xF0000 || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE || (c >= 0xD800 && c <= 0xDFFF) ||
           c == 0x0340 || c == 0x0341 || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0xE0001 && c <= 0xE007F) || (c >= 0x2FF0 && c <= 0x2FFB);
}

}  // namespace

// On failure the caller gets the original bytes whole, not a half-prepared string.
std::string saslPrep(std::string_view password) {
    auto points = codePoints(password);
    if (!points) return std::string(password);
    std::string out;
    for (char32_t c : *points) {
        // Removal comes first because the sets overlap: U+200B would otherwise become a space, and
        // U+200D or U+FEFF would make the whole password be refused.
        if (mappedToNothing(c)) continue;
        if (nonAsciiSpace(c)) c = U' ';
        if (prohibited(c)) return std::string(password);
        char buffer[4];
        out.append(buffer, fw::utf8::encodeCodePoint(c, buffer));
    }
    return out;
}

}  // namespace qor::pdf
