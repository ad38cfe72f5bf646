/*
 * Reduces an HTML fragment to a canonical string, so that two renderings can be compared with
 * plain equality. One pass from left to right tries parseTag at each "<"; a parsed tag is written
 * in its normalised form, and a "<" that begins no tag is copied as text. White space outside pre
 * is not written when met but held back, and the next tag or character decides whether it becomes
 * one blank or disappears. Entities are not decoded, so text escaped in two ways stays different.
 */
#include "html_normalize.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace qor::md::spectest {

namespace {

// White space next to these tags is dropped. Names are in lower case because parseTag lowers them
// before the lookup; a tag not listed, such as br, counts as inline and keeps a blank beside it.
const std::set<std::string, std::less<>> kBlockTags = {
    "article", "header", "aside", "hgroup", "blockquote", "hr", "iframe", "body", "li", "map", "button",
    "object", "canvas", "ol", "caption", "output", "col", "p", "colgroup", "pre", "dd", "progress", "div",
    "section", "dl", "table", "td", "dt", "tbody", "embed", "textarea", "fieldset", "tfoot", "figcaption",
    "th", "figure", "thead", "footer", "tr", "form", "ul", "h1", "h2", "h3", "h4", "h5", "h6", "video",
    "script", "style"};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Filled by parseTag, which appends to name and may leave it half filled on failure, so each
// attempt needs a fresh Tag.
struct Tag {
    std::string text;  // normalised form
    std::string name;  // lower case, without "/"
    bool closing = false;
};

// Parses an open or closing tag starting at `pos`; returns its end or npos.
std::size_t parseTag(std::string_view html, std::size_t pos, Tag& tag) {
    std::size_t i = pos + 1;
    tag.closing = i < html.size() && html[i] == '/';
    if (tag.closing) ++i;
    const std::size_t nameStart = i;
    while (i < html.size() && (std::isalnum(static_cast<unsigned char>(html[i])) || html[i] == '-')) tag.name += lower(html[i++]);
    // Comments, declarations and a bare "<" have no name here and so end up as text.
    if (i == nameStart) return std::string_view::npos;
    std::vector<std::pair<std::string, std::string>> attrs;
    for (;;) {
        while (i < html.size() && isSpace(html[i])) ++i;
        if (i >= html.size()) return std::string_view::npos;
        if (html[i] == '>') break;
        // Stepping over the slash leaves i at ">" as the other exit does, so "<br />" and "<br>"
        // both give "<br>".
        if (html[i] == '/' && i + 1 < html.size() && html[i + 1] == '>') {
            ++i;
            break;
        }
        std::string name;
        while (i < html.size() && !isSpace(html[i]) && html[i] != '=' && html[i] != '>' && html[i] != '/') name += lower(html[i++]);
        // A stray "/" gives an empty name without moving i; going on would repeat the loop
        // forever.
        if (name.empty()) return std::string_view::npos;
        std::string value;
        bool hasValue = false;
        if (i < html.size() && html[i] == '=') {
            hasValue = true;
            ++i;
            if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                const char quote = html[i];
                const std::size_t end = html.find(quote, i + 1);
                if (end == std::string_view::npos) return std::string_view::npos;
                value = std::string(html.substr(i + 1, end - i - 1));
                i = end + 1;
            } else {
                while (i < html.size() && !isSpace(html[i]) && html[i] != '>') value += html[i++];
            }
        }
        // An attribute without a value is stored like one with an empty value, so checked and
        // checked="" compare equal.
        attrs.emplace_back(name, hasValue ? value : std::string());
    }
    std::sort(attrs.begin(), attrs.end());
    tag.text = std::string("<") + (tag.closing ? "/" : "") + tag.name;
    for (const auto& [name, value] : attrs) tag.text += " " + name + "=\"" + value + "\"";
    tag.text += ">";
    return i + 1;
}

}  // namespace

std::string normalizeHtml(std::string_view html) {
    std::string out;
    bool inPre = false;
    bool pendingSpace = false;
    // Starting as if after a block tag drops leading white space.
    bool afterBlockTag = true;
    for (std::size_t i = 0; i < html.size();) {
        Tag tag;
        std::size_t end = html[i] == '<' ? parseTag(html, i, tag) : std::string_view::npos;
        if (end != std::string_view::npos) {
            const bool block = kBlockTags.count(tag.name) > 0;
            // The blank survives before an inline tag, as in "a <em>", but not before a block tag:
            // "<p>a  b </p>" becomes "<p>a b</p>".
            if (pendingSpace && !block) out += ' ';
            pendingSpace = false;
            out += tag.text;
            if (tag.name == "pre") inPre = !tag.closing;
            afterBlockTag = block;
            i = end;
            continue;
        }
        const char c = html[i++];
        if (!inPre && isSpace(c)) {
            if (!afterBlockTag) pendingSpace = true;
            continue;
        }
        if (pendingSpace) out += ' ';
        pendingSpace = false;
        afterBlockTag = false;
        out += c;
    }
    // A blank still pending here is dropped, which trims the end.
    return out;
}

}  // namespace qor::md::spectest
