// Scanners for the constructs that the block and inline parsers share: raw
// HTML tags, HTML block starts, link labels, destinations and titles. Each
// takes the text and a start position and returns the length matched (0 for
// no match); none reads outside the text.
#pragma once

#include <cstddef>
#include <string_view>

namespace qor::md {

// At '<': an open tag such as <a href="x"> or a closing tag such as </a>.
std::size_t scanOpenTag(std::string_view text, std::size_t pos);
std::size_t scanClosingTag(std::string_view text, std::size_t pos);

// The HTML block start condition (1 to 7) that `line` meets at `pos`, or 0.
// Condition 7 cannot interrupt a paragraph, so the caller says whether one is open.
int htmlBlockStart(std::string_view line, std::size_t pos, bool inParagraph);
// Whether `line` meets the end condition of an HTML block of type 1 to 5.
bool htmlBlockEnds(int htmlBlockType, std::string_view line);

// At '[': a link label of at most 999 characters between the brackets, not
// blank, with no unescaped brackets. Returns the length with both brackets.
std::size_t scanLinkLabel(std::string_view text, std::size_t pos);

struct Destination {
    std::size_t length = 0;      // characters consumed, brackets included
    std::string_view raw;        // the destination before unescaping
    bool matched = false;
};
// A destination in angle brackets or a bare one with balanced parentheses
// (at most 32 deep). A bare destination may be empty only when `allowEmpty`.
Destination scanLinkDestination(std::string_view text, std::size_t pos, bool allowEmpty);

// A title in double quotes, single quotes or parentheses; the length with both delimiters.
std::size_t scanLinkTitle(std::string_view text, std::size_t pos);

// Spaces, tabs and at most one line end, from pos; returns the new position.
std::size_t skipSpacesAndOneLineEnd(std::string_view text, std::size_t pos, bool& sawLineEnd);

}  // namespace qor::md
