/*
 * Reduces HTML text to the permitted tags, attributes and URL schemes by scanning and rewriting
 * it, without building a tree. sanitizeHtml strips comments, then cuts elements such as script
 * together with their content, and finally copies text through while each remaining tag is parsed
 * and written anew. The order matters: removing a comment can join a split name, as in "<scr<!--
 * -->ipt>", so names are examined only afterwards. Attribute values stay raw until cleanValue
 * decodes them, and only then does isSafeUrl judge href and src. Opening and closing tags are not
 * balanced.
 */
#include "md/sanitize.h"

#include <algorithm>

#include "md/common.h"
#include "md/render_html.h"
#include "md/unicode.h"

namespace qor::md {

namespace {

// These elements lose their content too, whereas a tag that merely fails the allow list loses its
// markup and leaves its text behind.
constexpr std::string_view kDangerousElements[] = {
    "script", "style", "iframe", "object", "embed", "noscript", "noembed", "noframes", "xmp", "plaintext",
    "textarea", "svg", "math", "template", "link", "meta", "head", "frame", "frameset"};
constexpr std::string_view kVoidElements[] = {"area", "base", "br", "col", "embed", "hr", "img",
                                              "input", "link", "meta", "param", "source", "track", "wbr"};
// Checked before the allow list, so a caller's allowedAttributes cannot bring these names back.
constexpr std::string_view kNeverAllowedAttributes[] = {"style", "srcdoc", "formaction", "action", "ping",
                                                        "xlink:href", "xmlns", "xlink:actuate", "xlink:show",
                                                        "data-bind"};
constexpr std::string_view kNeverAllowedPrefixes[] = {"on", "v-", "ng-", ":", "@"};

bool isHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string lowered(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = asciiLower(c);
    return out;
}

template <std::size_t N>
bool contains(const std::string_view (&list)[N], std::string_view name) {
    return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

// The name of a tag at `pos` ("<name" or "</name"), lower-cased, or "".
std::string tagNameAt(std::string_view html, std::size_t pos, bool& closing) {
    // The caller guarantees that html[pos] is "<"; it is not checked here. closing is set even
    // when no name follows, as in "</>".
    std::size_t i = pos + 1;
    closing = i < html.size() && html[i] == '/';
    if (closing) ++i;
    const std::size_t start = i;
    if (i >= html.size() || !isAsciiAlpha(html[i])) return {};
    while (i < html.size() && (isAsciiAlnum(html[i]) || html[i] == '-' || html[i] == ':')) ++i;
    return lowered(html.substr(start, i - start));
}

// Removes comments and NULs.
std::string stripComments(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    for (std::size_t i = 0; i < html.size();) {
        if (html[i] == '\0') {
            ++i;
        } else if (html.substr(i).starts_with("<!--")) {
            const std::size_t end = html.find("-->", i + 4);
            i = end == std::string_view::npos ? html.size() : end + 3;
        } else {
            out += html[i++];
        }
    }
    return out;
}

// Finds the end of the closing tag "</name ... >" at or after `from`, or npos.
std::size_t findClosingTag(std::string_view html, std::string_view name, std::size_t from) {
    // Whole names are compared, so "</scripts>" does not end a script. The first match ends the
    // search; nested elements of the same name are not counted.
    for (std::size_t i = html.find("</", from); i != std::string_view::npos; i = html.find("</", i + 2)) {
        bool closing;
        if (tagNameAt(html, i, closing) != name) continue;
        const std::size_t end = html.find('>', i);
        return end == std::string_view::npos ? end : end + 1;
    }
    return std::string_view::npos;
}

// Removes dangerous elements with their content; an opening tag without its
// closing tag takes everything after it.
std::string dropDangerous(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    for (std::size_t i = 0; i < html.size();) {
        bool closing;
        if (html[i] == '<') {
            const std::string name = tagNameAt(html, i, closing);
            if (!name.empty() && contains(kDangerousElements, name)) {
                if (closing) {  // a stray closing tag goes alone
                    const std::size_t end = html.find('>', i);
                    i = end == std::string_view::npos ? html.size() : end + 1;
                    continue;
                }
                i = findClosingTag(html, name, i);
                if (i == std::string_view::npos) break;
                continue;
            }
        }
        out += html[i++];
    }
    return out;
}

// The name is lower case. The value is raw source text when parseAttributes delivers it and
// decoded text once writeOpeningTag has passed it through cleanValue.
struct Attribute {
    std::string name;
    std::string value;
};

// Character references in an attribute value, decoded as a browser would:
// numeric ones also without their ";".
std::string decodeAttributeValue(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size();) {
        if (value[i] != '&') {
            out += value[i++];
            continue;
        }
        if (const std::size_t used = decodeEntityAt(value, i, out)) {
            i += used;
            continue;
        }
        // In "&#106avascript" the digits stop at "a", 106 becomes "j", and the result reads
        // "javascript", which isSafeUrl can then recognise.
        std::size_t j = i + 1;
        if (j < value.size() && value[j] == '#') {
            const bool hex = j + 1 < value.size() && (value[j + 1] == 'x' || value[j + 1] == 'X');
            j += hex ? 2 : 1;
            const std::size_t start = j;
            std::uint32_t cp = 0;
            while (j < value.size() && (hex ? isHexDigit(value[j]) : isAsciiDigit(value[j]))) {
                const char c = asciiLower(value[j++]);
                // Capping at 0x110000, one past the last Unicode code point, keeps a long run of
                // digits from overflowing cp: even 0x110000 * 16 + 15 fits in 32 bits.
                cp = std::min<std::uint32_t>(0x110000, cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(isAsciiDigit(c) ? c - '0' : c - 'a' + 10));
            }
            if (j > start) {
                // Zero would put a NUL into the value, so it becomes the replacement character.
                appendUtf8(out, cp == 0 ? kReplacementChar : cp);
                if (j < value.size() && value[j] == ';') ++j;
                i = j;
                continue;
            }
        }
        out += value[i++];
    }
    return out;
}

// Parses the attributes of an opening tag from `i` to its ">"; returns the
// position after ">" (npos when unterminated) and whether it self-closes.
std::size_t parseAttributes(std::string_view html, std::size_t i, std::vector<Attribute>& attrs, bool& selfClosing) {
    selfClosing = false;
    while (i < html.size()) {
        while (i < html.size() && isHtmlSpace(html[i])) ++i;
        if (i >= html.size()) break;
        if (html[i] == '>') return i + 1;
        if (html[i] == '/') {
            // Only a slash directly before ">" self-closes. Elsewhere it merely separates, so
            // "<br/class=x>" still yields the attribute class.
            selfClosing = i + 1 < html.size() && html[i + 1] == '>';
            ++i;
            continue;
        }
        const std::size_t nameStart = i;
        while (i < html.size() && !isHtmlSpace(html[i]) && html[i] != '/' && html[i] != '>' && html[i] != '=') ++i;
        if (i == nameStart) ++i;  // a lone "=": skip it
        Attribute attr{lowered(html.substr(nameStart, i - nameStart)), {}};
        std::size_t j = i;
        while (j < html.size() && isHtmlSpace(html[j])) ++j;
        // Without "=", i stays at the end of the name and the value remains empty, as for open in
        // "<details open>".
        if (j < html.size() && html[j] == '=') {
            ++j;
            while (j < html.size() && isHtmlSpace(html[j])) ++j;
            // Inside quotes a ">" belongs to the value, so the end of the tag cannot be found by a
            // plain search for ">".
            if (j < html.size() && (html[j] == '"' || html[j] == '\'')) {
                const std::size_t end = html.find(html[j], j + 1);
                if (end == std::string_view::npos) return end;
                attr.value = html.substr(j + 1, end - j - 1);
                j = end + 1;
            } else {
                const std::size_t start = j;
                while (j < html.size() && !isHtmlSpace(html[j]) && html[j] != '>') ++j;
                attr.value = html.substr(start, j - start);
            }
            i = j;
        }
        if (!attr.name.empty()) attrs.push_back(std::move(attr));
    }
    return std::string_view::npos;
}

// Permission is the union of the "*" entry and the element's own entry. With the default table,
// title passes on every element but href only on "a".
bool attributeAllowed(const std::string& element, const std::string& name, const Allowlist& allow) {
    if (contains(kNeverAllowedAttributes, name)) return false;
    for (const auto prefix : kNeverAllowedPrefixes)
        if (std::string_view(name).starts_with(prefix)) return false;
    for (const char* key : {"*", element.c_str()}) {
        const auto it = allow.attributes.find(key);
        if (it != allow.attributes.end() && it->second.count(name)) return true;
    }
    return false;
}

// Decoding comes first so that "&lt;" is treated like the character it stands for. White space is
// then trimmed at both ends and each inner run shrinks to one space: "  a \n b " gives "a b" for a
// value that is not a URL.
std::string cleanValue(std::string_view raw, bool isUrl) {
    std::string value = decodeAttributeValue(raw);
    std::string out;
    bool space = false;
    for (const char c : value) {
        if (c == '<' || c == '>' || c == '"') continue;
        if (isUrl && (c == '\t' || c == '\n' || c == '\r')) continue;
        if (isHtmlSpace(c)) {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ', space = false;
        out += c;
    }
    return out;
}

// Works in three stages: filter and clean the attributes, complete rel on links, then write the
// tag. Because the tag is rebuilt, each value comes out double-quoted and escaped, whatever
// quoting the input used.
void writeOpeningTag(std::string& out, const std::string& element, const std::vector<Attribute>& attrs, bool selfClosing,
                     const Allowlist& allow, const SanitizeOptions& options) {
    std::vector<Attribute> kept;
    for (const auto& attr : attrs) {
        if (!attributeAllowed(element, attr.name, allow)) continue;
        const bool isUrl = attr.name == "href" || attr.name == "src";
        std::string value = cleanValue(attr.value, isUrl);
        if (isUrl) {
            UrlPolicy policy;
            // A data picture needs both the option and the src of an img; an href with the same
            // address is refused.
            policy.allowDataImage = options.allowDataImage && element == "img" && attr.name == "src";
            policy.allowedSchemes = options.allowedSchemes;
            // A refused URL costs only this attribute; the element is still written.
            if (!isSafeUrl(value, policy)) continue;
        }
        kept.push_back({attr.name, std::move(value)});
    }
    if (element == "a") {
        const auto find = [&](std::string_view name) {
            return std::find_if(kept.begin(), kept.end(), [&](const Attribute& a) { return a.name == name; });
        };
        const auto href = find("href"), target = find("target");
        const bool external = href != kept.end() && (startsWithNoCase(href->value, "http://") || startsWithNoCase(href->value, "https://"));
        const bool newContext = target != kept.end() && target->value != "" && target->value != "_self" &&
                                target->value != "_parent" && target->value != "_top";
        if (external && newContext) {
            auto rel = find("rel");
            if (rel == kept.end()) {
                kept.push_back({"rel", ""});
                // push_back may move the elements, so rel is fetched again. href and target are
                // stale from here on, which is why external and newContext were worked out
                // earlier.
                rel = kept.end() - 1;
            }
            for (const char* word : {"noopener", "noreferrer"}) {
                // The added spaces make this a whole-word test. A rel of "nofollow" becomes
                // "nofollow noopener noreferrer", and a word already present is not repeated.
                if ((" " + rel->value + " ").find(std::string(" ") + word + " ") != std::string::npos) continue;
                rel->value += rel->value.empty() ? word : std::string(" ") + word;
            }
        }
    }
    out += '<';
    out += element;
    for (const auto& attr : kept) {
        out += ' ';
        out += attr.name;
        out += "=\"";
        appendEscapedHtml(out, attr.value);
        out += '"';
    }
    out += (selfClosing || contains(kVoidElements, element)) ? " />" : ">";
}

}  // namespace

// Built on the first call and then shared for the life of the program; sanitizeHtml changes only a
// copy. An entry in the attribute table does not permit its element, which must be among the tags
// as well.
const Allowlist& defaultAllowlist() {
    static const Allowlist list{
        {"a", "abbr", "b", "blockquote", "br", "caption", "cite", "code", "col", "colgroup", "dd", "del", "details",
         "dfn", "div", "dl", "dt", "em", "figcaption", "figure", "h1", "h2", "h3", "h4", "h5", "h6", "hr", "i", "img",
         "ins", "kbd", "li", "mark", "ol", "p", "pre", "q", "s", "samp", "section", "small", "span", "strong", "sub",
         "summary", "sup", "table", "tbody", "td", "th", "thead", "tfoot", "tr", "u", "ul", "var", "wbr"},
        {{"*", {"class", "id", "title", "dir", "lang", "tabindex"}},
         {"a", {"href", "name", "target", "rel"}},
         {"img", {"src", "alt", "width", "height", "loading"}},
         {"td", {"colspan", "rowspan", "align", "valign"}},
         {"th", {"colspan", "rowspan", "align", "valign", "scope"}},
         {"col", {"span"}},
         {"colgroup", {"span"}},
         {"ol", {"start", "type", "reversed"}},
         {"li", {"value"}},
         {"q", {"cite"}},
         {"blockquote", {"cite"}},
         {"del", {"cite", "datetime"}},
         {"ins", {"cite", "datetime"}},
         {"details", {"open"}}},
    };
    return list;
}

std::string sanitizeHtml(std::string_view input, const SanitizeOptions& options) {
    if (input.empty()) return {};
    std::string html = stripComments(input);
    // With this off, a script tag still falls to the default allow list, but its text stays in the
    // output.
    if (options.dropDangerousContent) html = dropDangerous(html);
    Allowlist allow = defaultAllowlist();
    // Each half is replaced on its own, so giving only allowedTags keeps the default attribute
    // table.
    if (options.allowedTags) allow.tags = *options.allowedTags;
    if (options.allowedAttributes) allow.attributes = *options.allowedAttributes;

    std::string out;
    out.reserve(html.size());
    const std::string_view text = html;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '<') {
            out += text[i++];
            continue;
        }
        bool closing;
        const std::string name = tagNameAt(text, i, closing);
        if (name.empty()) {
            // "<!", "<?" and the like are dropped up to their ">"; a lone "<" is text.
            if (i + 1 < text.size() && (text[i + 1] == '!' || text[i + 1] == '?' || text[i + 1] == '/')) {
                const std::size_t end = text.find('>', i);
                i = end == std::string_view::npos ? text.size() : end + 1;
            } else {
                out += "&lt;";
                ++i;
            }
            continue;
        }
        std::vector<Attribute> attrs;
        bool selfClosing;
        // Lower-casing keeps the length, so name.size() also measures the source: for "</div>" at
        // 0 this is 0 + 1 + 1 + 3 = 5, the index of ">".
        const std::size_t afterName = i + 1 + (closing ? 1 : 0) + name.size();
        const std::size_t end = parseAttributes(text, afterName, attrs, selfClosing);
        if (end == std::string_view::npos) break;  // an unterminated tag ends the text
        i = end;
        if (!allow.tags.count(name)) continue;
        // Attributes on a closing tag were parsed only to find its end and are dropped here. A
        // closing tag without an opener is still written.
        if (closing) out += "</" + name + ">";
        else writeOpeningTag(out, name, attrs, selfClosing, allow, options);
    }
    return out;
}

// The tests run on a lower-cased copy without spaces and control characters, so spacing and case
// cannot hide a scheme. The first test that applies decides the result.
bool isSafeUrl(std::string_view url, const UrlPolicy& policy) {
    std::string cleaned;
    for (const char c : url) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) continue;
        cleaned += asciiLower(c);
    }
    if (cleaned.empty()) return true;
    const char first = cleaned.front();
    if (first == '#' || first == '/' || first == '?' || first == '.') return true;
    // This comes before allowedSchemes is read, so listing "file" there does not enable it.
    for (const char* prefix : {"javascript", "vbscript", "file", "jar", "data:text", "data:application"})
        if (cleaned.starts_with(prefix)) return false;
    if (cleaned.starts_with("data:")) return policy.allowDataImage && isDataImageUrl(cleaned);
    const std::size_t colon = cleaned.find(':');
    if (colon == std::string::npos) return true;
    const std::size_t slash = cleaned.find('/');
    // A slash ahead of the colon puts the colon inside a path: in "a/b:c" the slash is at 1 and
    // the colon at 3, so there is no scheme.
    if (slash != std::string::npos && slash < colon) return true;
    const std::string scheme = cleaned.substr(0, colon);
    // The scheme is lower case by now, so allowedSchemes must hold lower-case names without the
    // colon.
    return std::find(policy.allowedSchemes.begin(), policy.allowedSchemes.end(), scheme) != policy.allowedSchemes.end();
}

}  // namespace qor::md
