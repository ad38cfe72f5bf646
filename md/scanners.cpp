/*
 * Recognises the parts of Markdown that follow exact character rules: HTML tags, the first and
 * last lines of HTML blocks, and the labels, destinations and titles of links. The scanners read a
 * view from a given position and keep no state, so a failed attempt costs the caller nothing and
 * another can be tried at the same place. Tag, label and title scanners return the length they
 * matched, with 0 for no match, while the small helpers return a new index. The number from
 * htmlBlockStart is the type that htmlBlockEnds expects.
 */
#include "md/scanners.h"

#include <algorithm>
#include <array>

#include "md/limits.h"
#include "md/unicode.h"

namespace qor::md {

namespace {

bool isTagSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::size_t skipTagSpace(std::string_view t, std::size_t i) {
    while (i < t.size() && isTagSpace(t[i])) ++i;
    return i;
}

// A tag name: an ASCII letter followed by letters, digits and hyphens.
std::size_t scanTagName(std::string_view t, std::size_t i) {
    if (i >= t.size() || !isAsciiAlpha(t[i])) return i;
    ++i;
    while (i < t.size() && (isAsciiAlnum(t[i]) || t[i] == '-')) ++i;
    return i;
}

std::size_t scanAttributeName(std::string_view t, std::size_t i) {
    if (i >= t.size() || !(isAsciiAlpha(t[i]) || t[i] == '_' || t[i] == ':')) return i;
    ++i;
    while (i < t.size() && (isAsciiAlnum(t[i]) || t[i] == '_' || t[i] == '.' || t[i] == ':' || t[i] == '-')) ++i;
    return i;
}

// Returns the end of the value, or npos when there is none.
std::size_t scanAttributeValue(std::string_view t, std::size_t i) {
    if (i >= t.size()) return std::string_view::npos;
    if (t[i] == '"' || t[i] == '\'') {
        // Only the same quote character closes the value, so line ends, ">" and the other quote
        // may stand inside.
        const std::size_t close = t.find(t[i], i + 1);
        return close == std::string_view::npos ? close : close + 1;
    }
    const std::size_t start = i;
    while (i < t.size() && !isTagSpace(t[i]) && t[i] != '"' && t[i] != '\'' && t[i] != '=' && t[i] != '<' &&
           t[i] != '>' && t[i] != '`')
        ++i;
    return i == start ? std::string_view::npos : i;
}

// Type 6 tag names, sorted for binary search.
constexpr std::array<std::string_view, 62> kBlockTagNames = {
    "address", "article", "aside", "base", "basefont", "blockquote", "body", "caption", "center", "col",
    "colgroup", "dd", "details", "dialog", "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure",
    "footer", "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5", "h6", "head", "header", "hr",
    "html", "iframe", "legend", "li", "link", "main", "menu", "menuitem", "nav", "noframes", "ol",
    "optgroup", "option", "p", "param", "search", "section", "summary", "table", "tbody", "td", "tfoot",
    "th", "thead", "title", "tr", "track", "ul",
};

bool isBlockTagName(std::string_view name) {
    // The longest entries, "blockquote" and "figcaption", have 10 letters. A longer name cannot
    // match and would overrun lower, so this limit and the buffer must grow with the list.
    if (name.size() > 10) return false;
    char lower[10];
    for (std::size_t i = 0; i < name.size(); ++i) lower[i] = asciiLower(name[i]);
    return std::binary_search(kBlockTagNames.begin(), kBlockTagNames.end(), std::string_view(lower, name.size()));
}

constexpr std::array<std::string_view, 4> kRawTextTags = {"pre", "script", "style", "textarea"};

bool containsNoCase(std::string_view text, std::string_view needle) {
    if (needle.size() > text.size()) return false;
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i)
        if (startsWithNoCase(text.substr(i), needle)) return true;
    return false;
}

}  // namespace

// Expects "<" at pos without checking it. For "<a href="x">" at 0 the tag name ends at 2, href at
// 7 and the quoted value at 11, where the ">" gives the length 12.
std::size_t scanOpenTag(std::string_view t, std::size_t pos) {
    std::size_t i = scanTagName(t, pos + 1);
    if (i == pos + 1) return 0;
    for (;;) {
        const std::size_t afterSpace = skipTagSpace(t, i);
        if (afterSpace == i) break;  // attributes need white space before them
        const std::size_t nameEnd = scanAttributeName(t, afterSpace);
        if (nameEnd == afterSpace) {
            i = afterSpace;
            break;
        }
        // i stays at the end of the name, not after the white space, so in "<a b c>" the space
        // before c still counts as its separator.
        i = nameEnd;
        const std::size_t beforeEquals = skipTagSpace(t, i);
        if (beforeEquals < t.size() && t[beforeEquals] == '=') {
            const std::size_t valueEnd = scanAttributeValue(t, skipTagSpace(t, beforeEquals + 1));
            if (valueEnd == std::string_view::npos) return 0;
            i = valueEnd;
        }
    }
    if (i < t.size() && t[i] == '/') ++i;
    return (i < t.size() && t[i] == '>') ? i + 1 - pos : 0;
}

std::size_t scanClosingTag(std::string_view t, std::size_t pos) {
    if (pos + 1 >= t.size() || t[pos + 1] != '/') return 0;
    std::size_t i = scanTagName(t, pos + 2);
    if (i == pos + 2) return 0;
    i = skipTagSpace(t, i);
    return (i < t.size() && t[i] == '>') ? i + 1 - pos : 0;
}

// Returns a block type from 1 to 7, or 0 for none. pos must not lie beyond the end of the line,
// because substr would throw. The order of the tests decides: raw text names come first and type
// 7, open to other tag names, comes last.
int htmlBlockStart(std::string_view line, std::size_t pos, bool inParagraph) {
    const std::string_view rest = line.substr(pos);
    if (rest.size() < 2 || rest[0] != '<') return 0;
    const bool closing = rest[1] == '/';
    const std::size_t nameStart = closing ? 2 : 1;
    const std::size_t nameEnd = scanTagName(rest, nameStart);
    const std::string_view name = rest.substr(nameStart, nameEnd - nameStart);
    const auto endsName = [&](bool allowSlash) {
        if (nameEnd >= rest.size()) return true;
        const char c = rest[nameEnd];
        return c == ' ' || c == '\t' || c == '>' || (allowSlash && c == '/' && nameEnd + 1 < rest.size() && rest[nameEnd + 1] == '>');
    };
    if (!closing && !name.empty() && endsName(false)) {
        for (const auto tag : kRawTextTags)
            if (name.size() == tag.size() && startsWithNoCase(name, tag)) return 1;
    }
    if (rest.starts_with("<!--")) return 2;
    if (rest.starts_with("<?")) return 3;
    if (rest.size() >= 3 && rest[1] == '!' && isAsciiAlpha(rest[2])) return 4;
    if (rest.starts_with("<![CDATA[")) return 5;
    if (!name.empty() && isBlockTagName(name) && endsName(true)) return 6;
    // Type 7 cannot interrupt a paragraph, whereas the types tested above can.
    if (inParagraph || name.empty()) return 0;
    // Raw text names that get this far, as in "</pre>" or "<pre/>", must not open a type 7 block
    // either.
    for (const auto tag : kRawTextTags)
        if (name.size() == tag.size() && startsWithNoCase(name, tag)) return 0;
    const std::size_t tag = closing ? scanClosingTag(rest, 0) : scanOpenTag(rest, 0);
    if (tag == 0) return 0;
    // The tag must be alone on the line: "<b> " is type 7, "<b>x" is not.
    for (std::size_t i = tag; i < rest.size(); ++i)
        if (!isSpaceOrTab(rest[i])) return 0;
    return 7;
}

// Types 6 and 7 have no closing text and get false, so the caller has to end them by another rule.
bool htmlBlockEnds(int type, std::string_view line) {
    switch (type) {
        case 1:
            return containsNoCase(line, "</pre>") || containsNoCase(line, "</script>") ||
                   containsNoCase(line, "</style>") || containsNoCase(line, "</textarea>");
        case 2: return line.find("-->") != std::string_view::npos;
        case 3: return line.find("?>") != std::string_view::npos;
        case 4: return line.find('>') != std::string_view::npos;
        case 5: return line.find("]]>") != std::string_view::npos;
        default: return false;
    }
}

// The result counts both brackets, while the limit applies to the text between them: "[ab]" has 2
// characters inside and returns 4. A label of nothing but white space gives 0.
std::size_t scanLinkLabel(std::string_view t, std::size_t pos) {
    std::size_t i = pos + 1;
    bool hasContent = false;
    while (i < t.size() && i - pos - 1 <= kMaxLabelLength) {
        const char c = t[i];
        if (c == ']') return hasContent && i - pos - 1 <= kMaxLabelLength ? i + 1 - pos : 0;
        if (c == '[') return 0;
        // Both characters of an escape are taken together, so an escaped bracket neither closes
        // nor spoils the label.
        if (c == '\\' && i + 1 < t.size() && isAsciiPunctuation(t[i + 1])) {
            hasContent = true;
            i += 2;
            continue;
        }
        if (!(c == ' ' || c == '\t' || c == '\n' || c == '\r')) hasContent = true;
        ++i;
    }
    return 0;
}

// Accepts two forms. Between angle brackets spaces are allowed, and raw omits the brackets that
// length counts: "<a b>" gives raw "a b" and length 5. The bare form ends at white space or a
// control character. On failure d goes back with its default members.
Destination scanLinkDestination(std::string_view t, std::size_t pos, bool allowEmpty) {
    Destination d;
    if (pos < t.size() && t[pos] == '<') {
        for (std::size_t i = pos + 1; i < t.size(); ++i) {
            const char c = t[i];
            if (c == '>') {
                d.length = i + 1 - pos;
                d.raw = t.substr(pos + 1, i - pos - 1);
                d.matched = true;
                return d;
            }
            if (c == '<' || c == '\n' || c == '\r') return d;
            if (c == '\\' && i + 1 < t.size() && isAsciiPunctuation(t[i + 1])) ++i;
        }
        return d;
    }
    int depth = 0;
    std::size_t i = pos;
    for (; i < t.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        if (c <= 0x20 || c == 0x7F) break;
        if (c == '\\' && i + 1 < t.size() && isAsciiPunctuation(t[i + 1])) {
            ++i;
        } else if (c == '(') {
            if (++depth > kMaxDestinationParens) return d;
        } else if (c == ')') {
            // A ")" without an open "(" belongs to the surrounding text, so "a(b)c)" stops after 5
            // characters.
            if (depth == 0) break;
            --depth;
        }
    }
    // allowEmpty concerns only the bare form; "<>" matches with an empty raw either way.
    if (depth != 0 || (i == pos && !allowEmpty)) return d;
    d.length = i - pos;
    d.raw = t.substr(pos, i - pos);
    d.matched = true;
    return d;
}

std::size_t scanLinkTitle(std::string_view t, std::size_t pos) {
    if (pos >= t.size()) return 0;
    const char open = t[pos];
    const char close = open == '(' ? ')' : open;
    if (open != '"' && open != '\'' && open != '(') return 0;
    for (std::size_t i = pos + 1; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '\\' && i + 1 < t.size() && isAsciiPunctuation(t[i + 1])) {
            ++i;
        } else if (c == close) {
            return i + 1 - pos;
        } else if (open == '(' && c == '(') {
            // A title in parentheses cannot contain an unescaped "(", so nesting is refused
            // instead of counted.
            return 0;
        }
    }
    return 0;
}

// Crosses at most one line end, so a blank line is not skipped, and "\r\n" counts as one. For "
// \r\n b" from 0 the result is 5, the index of "b", with sawLineEnd true.
std::size_t skipSpacesAndOneLineEnd(std::string_view t, std::size_t i, bool& sawLineEnd) {
    sawLineEnd = false;
    while (i < t.size() && isSpaceOrTab(t[i])) ++i;
    if (i < t.size() && isLineEnd(t[i])) {
        sawLineEnd = true;
        i += (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ? 2 : 1;
        while (i < t.size() && isSpaceOrTab(t[i])) ++i;
    }
    return i;
}

}  // namespace qor::md
