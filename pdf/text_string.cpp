/*
 * Decodes PDF text strings to UTF-8 and extracts a title from an XMP packet. decodeTextString
 * chooses the decoder by the leading byte mark and falls back to a table-driven single-byte
 * encoding. dcTitle scans the packet as plain text, without an XML parser: it resolves the
 * namespace prefix, isolates the title element, picks a list item, then decodes entities and
 * trims.
 */
#include "pdf/text_string.h"

#include "fw/utf8.h"
#include "pdf/syntax.h"

namespace qor::pdf {

namespace {

// PDFDocEncoding where it differs from Latin-1; 0xFFFD for its undefined codes.
char32_t pdfDocCode(unsigned char b) {
    static constexpr char32_t kLow[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
    static constexpr char32_t kHigh[33] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039,
                                           0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A,
                                           0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160, 0x0178, 0x017D, 0x0131,
                                           0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD, 0x20AC};
    // Each table is indexed from the start of its range, so its size must match: 0x80 gives
    // kHigh[0], the bullet, and 0xA0 gives kHigh[32], the euro sign.
    if (b >= 0x18 && b <= 0x1F) return kLow[b - 0x18];
    if (b >= 0x80 && b <= 0xA0) return kHigh[b - 0x80];
    if (b == 0x7F || b == 0xAD) return 0xFFFD;
    // The remaining bytes agree with Latin-1, whose values equal their Unicode code points.
    return b;
}

void append(std::string& out, char32_t c) {
    // Four bytes hold the longest UTF-8 sequence.
    char buffer[4];
    out.append(buffer, fw::utf8::encodeCodePoint(c, buffer));
}

std::string utf16be(std::string_view bytes) {
    std::string out;
    bool inEscape = false;
    // Reads two bytes at a time; an odd byte at the end is ignored.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t unit = (static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]);
        if (unit == 0x1B) {  // a language escape runs from one ESC to the next
            inEscape = !inEscape;
            continue;
        }
        // Units inside an escape are dropped before surrogates are looked at. An escape that is
        // never closed drops the rest of the text.
        if (inEscape) continue;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            char32_t low = (static_cast<unsigned char>(bytes[i + 2]) << 8) | static_cast<unsigned char>(bytes[i + 3]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Joins the pair's two 10-bit halves: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
                // U+1F600. The extra step of 2 below skips the low unit, which is already used.
                append(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A surrogate that reaches this point has no partner and becomes U+FFFD.
        append(out, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
    }
    return out;
}

// Makes one pass and never rescans its output, so "&amp;lt;" yields the text "&lt;" and not "<".
// Other references, such as numeric ones, are copied unchanged.
std::string decodeEntities(std::string_view text) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto& [entity, c] : kEntities) {
                if (text.substr(i).starts_with(entity)) {
                    out += c;
                    i += entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += text[i++];
    }
    return out;
}

std::string_view trim(std::string_view text) {
    const char* space = " \t\r\n";
    std::size_t first = text.find_first_not_of(space);
    // Text of white space alone gives an empty view; without this test, substr would get npos as
    // its start.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// The prefix bound to the Dublin Core elements namespace; "dc" without one.
std::string dcPrefix(std::string_view packet) {
    constexpr std::string_view kNamespace = "http://purl.org/dc/elements/1.1/";
    // Tries each prefix declaration until one has the wanted namespace as its value. A declaration
    // cut short by the end of the packet ends the search and leaves the default.
    for (std::size_t at = packet.find("xmlns:"); at != std::string_view::npos; at = packet.find("xmlns:", at + 6)) {
        std::size_t eq = packet.find('=', at);
        if (eq == std::string_view::npos) break;
        std::string_view prefix = trim(packet.substr(at + 6, eq - at - 6));
        std::size_t quote = packet.find_first_of("\"'", eq);
        if (quote == std::string_view::npos) break;
        // Looks for the same quote character that opened the value, so the other kind may appear
        // inside it.
        std::size_t close = packet.find(packet[quote], quote + 1);
        if (close == std::string_view::npos) break;
        if (packet.substr(quote + 1, close - quote - 1) == kNamespace) return std::string(prefix);
    }
    return "dc";
}

// The value of attribute `name` within a start tag's text.
std::optional<std::string_view> attribute(std::string_view tag, std::string_view name) {
    for (std::size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
        std::size_t pos = at + name.size();
        while (pos < tag.size() && isWhite(static_cast<std::uint8_t>(tag[pos]))) ++pos;
        // The name must stand alone: white space before it unless it starts the tag, and an equals
        // sign after it, with white space allowed between. This rejects a match that is only the
        // tail of a longer attribute name.
        if (pos >= tag.size() || tag[pos] != '=' || (at > 0 && !isWhite(static_cast<std::uint8_t>(tag[at - 1])))) continue;
        std::size_t quote = tag.find_first_of("\"'", pos);
        if (quote == std::string_view::npos) return std::nullopt;
        std::size_t close = tag.find(tag[quote], quote + 1);
        if (close == std::string_view::npos) return std::nullopt;
        return tag.substr(quote + 1, close - quote - 1);
    }
    return std::nullopt;
}

}  // namespace

std::string decodeTextString(std::string_view bytes) {
    if (bytes.starts_with("\xFE\xFF")) return utf16be(bytes.substr(2));
    // The mark is stripped before decoding, so it does not show up in the text.
    if (bytes.starts_with("\xEF\xBB\xBF")) return fw::utf8::fromBytes(asBytes(bytes.substr(3)));
    std::string out;
    out.reserve(bytes.size());
    // Iterating as unsigned char keeps bytes from 0x80 up positive; pdfDocCode compares and
    // indexes with them.
    for (unsigned char b : bytes) append(out, pdfDocCode(b));
    return out;
}

std::optional<std::string> dcTitle(std::string_view packet) {
    std::string open = "<" + dcPrefix(packet) + ":title";
    std::size_t start = packet.find(open);
    // Skips elements whose name merely begins with the wanted one: with prefix dc, "<dc:titles>"
    // fails because an "s" follows the name.
    while (start != std::string_view::npos && start + open.size() < packet.size() &&
           !isWhite(static_cast<std::uint8_t>(packet[start + open.size()])) && packet[start + open.size()] != '>' &&
           packet[start + open.size()] != '/') {
        start = packet.find(open, start + 1);
    }
    if (start == std::string_view::npos) return std::nullopt;
    std::size_t tagEnd = packet.find('>', start);
    // A self-closing element has no content and so no title.
    if (tagEnd == std::string_view::npos || packet[tagEnd - 1] == '/') return std::nullopt;
    // Builds the end tag's beginning from the start tag, "<dc:title" giving "</dc:title", without
    // the final bracket.
    std::size_t close = packet.find("</" + open.substr(1), tagEnd);
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view body = packet.substr(tagEnd + 1, close - tagEnd - 1);

    std::optional<std::string_view> first, xDefault;
    // Walks the tags in the body and stops at the first x-default item. Until then the first
    // usable item is remembered as the fallback.
    for (std::size_t lt = body.find('<'); lt != std::string_view::npos && !xDefault; lt = body.find('<', lt + 1)) {
        std::size_t nameEnd = body.find_first_of(" \t\r\n/>", lt + 1);
        if (nameEnd == std::string_view::npos) break;
        std::string_view name = body.substr(lt + 1, nameEnd - lt - 1);
        std::size_t colon = name.find(':');
        // Compares the name without its prefix, so "rdf:li" and "li" both match. An end tag gives
        // an empty name, since the search for the name's end stops at its slash.
        if ((colon == std::string_view::npos ? name : name.substr(colon + 1)) != "li") continue;
        std::size_t itemTagEnd = body.find('>', lt);
        if (itemTagEnd == std::string_view::npos) break;
        std::size_t itemClose = body.find('<', itemTagEnd);
        if (itemClose == std::string_view::npos || body.substr(itemClose, 2) != "</") continue;  // holds elements
        std::string_view text = body.substr(itemTagEnd + 1, itemClose - itemTagEnd - 1);
        if (!first) first = text;
        auto lang = attribute(body.substr(lt, itemTagEnd - lt), "xml:lang");
        if (lang && *lang == "x-default") xDefault = text;
    }
    std::string title;
    // Entities are decoded only after the markup has been searched, so an escaped "<" in a title
    // cannot be taken for a tag.
    if (first) {
        title = decodeEntities(xDefault ? *xDefault : *first);
    } else if (body.find('<') == std::string_view::npos) {
        // Without list items, the body is used only when it is plain text; a body with other
        // elements gives no title.
        title = decodeEntities(body);
    }
    std::string trimmed(trim(title));
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

}  // namespace qor::pdf
