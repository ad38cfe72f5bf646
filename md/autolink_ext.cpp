// GitHub Flavored Markdown extended autolinks: bare http(s):// and ftp://
// URLs, "www." addresses and e-mail addresses in text become links.
#include <algorithm>

#include "md/common.h"
#include "md/inline_parser.h"
#include "md/unicode.h"

namespace qor::md {

namespace {

// A link must not begin in the middle of a word or path. Emphasis marks, "~" and "(" count as
// boundaries, and so does Unicode white space, which takes decoding the whole character before
// `pos`. The e-mail scan also accepts "<".
bool isBoundaryBefore(std::string_view text, std::size_t pos, bool allowAngle) {
    if (pos == 0) return true;
    const char c = text[pos - 1];
    if (c == '*' || c == '_' || c == '~' || c == '(' || (allowAngle && c == '<')) return true;
    return isUnicodeWhitespace(decodeUtf8Before(text, pos));
}

// End of a URL-like stretch: up to white space or "<".
std::size_t scanUrlEnd(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        if (c == '<') break;
        std::size_t length = 1;
        // ASCII skips the decoder. For other bytes decodeUtf8 sets `length`, so the scan moves on
        // by whole characters and can notice white space outside ASCII.
        const char32_t cp = c < 0x80 ? c : decodeUtf8(text, pos, length);
        if (isUnicodeWhitespace(cp)) break;
        pos += length;
    }
    return pos;
}

bool isEmailLocalChar(char c) { return isAsciiAlnum(c) || c == '.' || c == '_' || c == '+' || c == '-'; }

// Labels of letters and digits with inner hyphens, at most 63 each, at least two labels.
bool isValidEmailDomain(std::string_view domain) {
    int labels = 0;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = domain.find('.', start);
        if (end == std::string_view::npos) end = domain.size();
        const std::string_view label = domain.substr(start, end - start);
        // An empty label comes from a leading, trailing or doubled dot, as in "a..b". It is tested
        // first, since front() and back() need at least one character.
        if (label.empty() || label.size() > 63 || !isAsciiAlnum(label.front()) || !isAsciiAlnum(label.back())) return false;
        for (const char c : label)
            if (!isAsciiAlnum(c) && c != '-') return false;
        ++labels;
        if (end == domain.size()) break;
        start = end + 1;
    }
    // "b.c" has two labels and passes; "localhost" has one and fails.
    return labels >= 2;
}

// Tries a link at each position that holds a possible first letter after a boundary. The letter
// test comes first because it is cheaper than the boundary test. Matches are appended in text
// order and do not overlap each other.
void scanUrlCandidates(std::string_view text, std::vector<ExtAutolink>& found) {
    static constexpr std::string_view kSchemes[] = {"http://", "https://", "ftp://"};
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = asciiLower(text[i]);
        if ((c != 'h' && c != 'f' && c != 'w') || !isBoundaryBefore(text, i, false)) continue;
        const std::string_view rest = text.substr(i);
        std::size_t prefix = 0;
        bool www = false;
        for (const auto scheme : kSchemes)
            if (startsWithNoCase(rest, scheme)) prefix = scheme.size();
        if (prefix == 0 && startsWithNoCase(rest, "www.")) {
            // "www.", a character other than "." or white space, later a ".", then one more character.
            const std::size_t end = scanUrlEnd(text, i + 4) - i;
            const std::size_t dot = rest.find('.', 5);
            if (end < 7 || rest[4] == '.' || dot == std::string_view::npos || dot + 1 >= end) continue;
            prefix = 4;
            www = true;
        }
        if (prefix == 0) continue;
        const std::size_t end = scanUrlEnd(text, i + prefix);
        const std::string_view url = trimTrailingPunct(text.substr(i, end - i));
        if (url.size() <= prefix) continue;
        found.push_back({i, i + url.size(), std::string(url), false, www});
        // One less than the length, because the loop's own increment adds the last step and lands
        // on the first character after the link.
        i += url.size() - 1;
    }
}

void scanEmailCandidates(std::string_view text, std::vector<ExtAutolink>& found) {
    std::size_t searchFrom = 0;
    for (std::size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
        std::size_t start = at;
        while (start > searchFrom && isEmailLocalChar(text[start - 1])) --start;
        if (start == at || !isBoundaryBefore(text, start, true)) continue;
        std::size_t end = at + 1;
        while (end < text.size() && (isAsciiAlnum(text[end]) || text[end] == '.' || text[end] == '-')) ++end;
        while (end > at + 1 && std::string_view("?!.,:_*~-").find(text[end - 1]) != std::string_view::npos) --end;
        if (!isValidEmailDomain(text.substr(at + 1, end - at - 1))) continue;
        // "a@b.c-" and "a@b.c_" are no addresses: a run of "-" or "_" must lead on to more address.
        if (end < text.size() && (text[end] == '-' || text[end] == '_')) {
            std::size_t k = end;
            while (k < text.size() && (text[k] == '-' || text[k] == '_')) ++k;
            // After the run there must be a letter or digit, or a dot followed by one; otherwise
            // the whole candidate is dropped, not just its tail.
            const bool continues = k < text.size() &&
                                   (isAsciiAlnum(text[k]) || (text[k] == '.' && k + 1 < text.size() && isAsciiAlnum(text[k + 1])));
            if (!continues) continue;
        }
        found.push_back({start, end, std::string(text.substr(start, end - start)), true, false});
        searchFrom = end;
        // The loop header searches from `at + 1`, which is then exactly `end`.
        at = end - 1;
    }
}

NodePtr makeAutolink(const ExtAutolink& link) {
    auto node = makeNode(NodeType::Link);
    const std::string prefix = link.email ? "mailto:" : link.www ? "http://" : "";
    node->editExtra().destination = normalizeURI(prefix + link.url);
    node->appendChild(makeText(link.url));
    return node;
}

// Links never hold white space, so a long text is scanned a window at a time,
// each ending after a blank: the links of one window become nodes before the
// next is scanned, and a node limit stops a huge text early.
constexpr std::size_t kScanWindow = 64 * 1024;

// A window runs past its nominal size to the next blank and includes it, so no link is cut in two.
// Without a further blank the rest of the text is one window.
std::size_t windowEnd(std::string_view text, std::size_t start) {
    if (text.size() - start <= kScanWindow) return text.size();
    const std::size_t blank = text.find_first_of(" \t\n", start + kScanWindow);
    return blank == std::string_view::npos ? text.size() : blank + 1;
}

// Replaces the text nodes [first, last], whose texts joined are `text`, by
// pieces of it and links, if it holds any link.
void linkRun(Node* first, Node* last, const std::string& text) {
    std::size_t done = 0;  // text before it is placed
    bool linked = false;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = windowEnd(text, start);
        for (ExtAutolink& link : scanExtAutolinks(std::string_view(text).substr(start, end - start))) {
            // The scanner saw just this window, so its offsets are shifted to count from the start
            // of `text`.
            link.start += start;
            link.end += start;
            if (link.start > done) first->insertBefore(makeText(text.substr(done, link.start - done)));
            first->insertBefore(makeAutolink(link));
            done = link.end;
            linked = true;
        }
        start = end;
    }
    // Without a link nothing has been inserted, and the original text nodes stay as they are.
    if (!linked) return;
    if (done < text.size()) first->insertBefore(makeText(text.substr(done)));
    for (Node* node = first;;) {
        // The neighbour and the comparison with `last` are both taken before unlink(), whose
        // discarded result frees the node.
        Node* following = node->next();
        const bool wasLast = node == last;
        node->unlink();
        if (wasLast) break;
        node = following;
    }
}

// A cheap filter that may say yes too often but not no too often: it ignores boundaries and what
// follows the prefix. Three bytes is the length of the shortest prefix, "ftp".
bool mayHoldAutolink(std::string_view text) {
    if (text.find('@') != std::string_view::npos) return true;
    for (std::size_t i = 0; i + 3 <= text.size(); ++i) {
        const std::string_view rest = text.substr(i);
        if (startsWithNoCase(rest, "http") || startsWithNoCase(rest, "ftp") || startsWithNoCase(rest, "www."))
            return true;
    }
    return false;
}

// Neighbouring text nodes are joined before scanning, since a single address may be spread over
// several of them. Nodes of other types end a run, so no link reaches across them.
void linkTextRuns(Node& parent) {
    Node* child = parent.firstChild();
    while (child) {
        if (child->type != NodeType::Text) {
            child = child->next();
            continue;
        }
        Node* last = child;
        std::string merged = child->literal;
        while (last->next() && last->next()->type == NodeType::Text) {
            last = last->next();
            merged += last->literal;
        }
        // Fetched before linkRun, which may free the nodes from `child` to `last`.
        Node* following = last->next();
        if (mayHoldAutolink(merged)) linkRun(child, last, merged);
        child = following;
    }
}

}  // namespace

std::string_view trimTrailingPunct(std::string_view url) {
    std::size_t opens = static_cast<std::size_t>(std::count(url.begin(), url.end(), '('));
    std::size_t closes = static_cast<std::size_t>(std::count(url.begin(), url.end(), ')'));
    while (!url.empty()) {
        const char last = url.back();
        if (std::string_view("?!.,:*_~").find(last) != std::string_view::npos) {
            url.remove_suffix(1);
        } else if (last == ';') {
            // Steps back over letters and digits to find an entity-like ending: "x&amp;" loses all
            // of "&amp;". In "x&;" there is no name between the two signs, so just the ";" goes.
            std::size_t j = url.size() - 1;
            while (j > 0 && isAsciiAlnum(url[j - 1])) --j;
            if (j > 0 && url[j - 1] == '&' && j < url.size() - 1) url = url.substr(0, j - 1);
            else url.remove_suffix(1);  // neither removal touches the parenthesis counts
        } else if (last == ')' && closes > opens) {
            url.remove_suffix(1);
            --closes;
        } else {
            break;
        }
    }
    return url;
}

std::vector<ExtAutolink> scanExtAutolinks(std::string_view text) {
    std::vector<ExtAutolink> found;
    scanUrlCandidates(text, found);
    scanEmailCandidates(text, found);
    // At equal starts the longer candidate sorts first, so it is the one the overlap filter keeps.
    std::sort(found.begin(), found.end(), [](const ExtAutolink& a, const ExtAutolink& b) {
        return a.start != b.start ? a.start < b.start : a.end > b.end;
    });
    std::vector<ExtAutolink> kept;
    for (auto& link : found)
        if (kept.empty() || link.start >= kept.back().end) kept.push_back(std::move(link));
    return kept;
}

void processExtendedAutolinks(Node& block) {
    // Collected first and edited afterwards, because linkTextRuns frees text nodes that the walker
    // might still be standing on.
    std::vector<Node*> containers;
    Walker walker(&block);
    while (auto event = walker.next()) {
        Node* node = event->node;
        if (!event->entering || !node->firstChild()) continue;
        if (node->type == NodeType::Link || node->type == NodeType::Image) {
            walker.resumeAt(node, false);  // nothing inside a link is linked again
            continue;
        }
        // linkTextRuns looks at direct children alone, so nested containers such as emphasis need
        // an entry of their own.
        containers.push_back(node);
    }
    for (Node* node : containers) linkTextRuns(*node);
}

}  // namespace qor::md
