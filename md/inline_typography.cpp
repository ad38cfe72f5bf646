// Typographic dashes and ellipses (the smartDashes option), applied to the
// text nodes of a block after inline parsing.
#include <string>

#include "md/inline_parser.h"
#include "md/unicode.h"

namespace qor::md {

namespace {

constexpr std::string_view kEnDash = "\xE2\x80\x93";
constexpr std::string_view kEmDash = "\xE2\x80\x94";
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// Splits a run so that every hyphen is used up, an em dash taking three and an en dash two, with
// one kind alone where the length allows it. Four hyphens give two en dashes, five give one em and
// one en, seven give one em and two en. A run must have at least two hyphens, since a single one
// would make the subtraction of 4 wrap around.
void appendDashes(std::string& out, std::size_t hyphens) {
    std::size_t em = 0, en = 0;
    if (hyphens % 3 == 0) em = hyphens / 3;
    else if (hyphens % 2 == 0) en = hyphens / 2;
    else if (hyphens % 3 == 2) en = 1, em = (hyphens - 2) / 3;
    else en = 2, em = (hyphens - 4) / 3;
    for (std::size_t i = 0; i < em; ++i) out += kEmDash;
    for (std::size_t i = 0; i < en; ++i) out += kEnDash;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

std::string replaceDashes(std::string_view text, bool protectAutolinks) {
    // Stretches holding autolink candidates, widened to the surrounding non-blank characters, stay as they are.
    std::vector<std::pair<std::size_t, std::size_t>> kept;
    if (protectAutolinks)
        for (const auto& link : scanExtAutolinks(text)) {
            std::size_t start = link.start, end = link.end;
            while (start > 0 && !isBlank(text[start - 1])) --start;
            while (end < text.size() && !isBlank(text[end])) ++end;
            kept.emplace_back(start, end);
        }
    std::string out;
    out.reserve(text.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (next < kept.size() && i >= kept[next].first) {
            // Two links in one unbroken word widen to the same stretch. Once the first is copied,
            // i is already past the second's start, and the max makes that piece empty instead of
            // copying text twice.
            const std::size_t end = std::max(i, kept[next].second);
            out.append(text.substr(i, end - i));
            i = end;
            ++next;
            continue;
        }
        // Matches from the left, so four dots become an ellipsis followed by one plain dot.
        if (text.substr(i).starts_with("...")) {
            out += kEllipsis;
            i += 3;
        } else if (text[i] == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            std::size_t end = i;
            while (end < text.size() && text[end] == '-' && (next >= kept.size() || end < kept[next].first)) ++end;
            // The run is at least two long here: a kept stretch begins at the start of the text or
            // after a blank, so it cannot cut a run after its first hyphen.
            appendDashes(out, end - i);
            i = end;
        } else {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace

void applySmartDashes(Node& block, bool protectAutolinks) {
    Walker walker(&block);
    while (auto event = walker.next()) {
        Node& node = *event->node;
        if (node.type != NodeType::Text) continue;
        // Spares the link scan and the copy for text with nothing to replace. Nodes are handled
        // one at a time, so hyphens split between two neighbouring text nodes do not combine.
        if (node.literal.find("--") == std::string::npos && node.literal.find("...") == std::string::npos) continue;
        node.literal = replaceDashes(node.literal, protectAutolinks);
    }
}

}  // namespace qor::md
