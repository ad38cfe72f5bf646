#include "core/md_footnotes.h"

#include <algorithm>

#include "core/text.h"

namespace qor::core {

namespace {

// Longest custom mark kept as a label; marks are a symbol or two.
constexpr std::size_t kMaxMarkLabel = 16;

// A label that reads back as itself: no blanks or controls, no brackets,
// backslashes or carets, and none of the punctuation Markdown would take
// as emphasis, code or a link around it. Other UTF-8 ("†", "‡") is fine.
bool isPlainLabel(std::string_view mark) {
    if (mark.empty() || mark.size() > kMaxMarkLabel) return false;
    for (char c : mark) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) continue;
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '*' || c == '#' || c == '+';
        if (!plain) return false;
    }
    return true;
}

std::string folded(std::string_view label) {
    std::string out(label);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

std::string FootnoteLabels::next(std::string_view mark) {
    std::string custom(trimWhite(mark));
    if (isPlainLabel(custom) && used_.insert(folded(custom)).second) return custom;
    std::string number;
    do number = std::to_string(++number_);
    while (!used_.insert(number).second);
    return number;
}

std::string footnoteDefinition(std::string_view label, std::string_view blocks) {
    std::string out = "[^" + std::string(label) + "]:";
    bool first = true;
    while (!blocks.empty()) {
        std::size_t end = blocks.find('\n');
        std::string_view line = blocks.substr(0, end);
        blocks = end == std::string_view::npos ? std::string_view() : blocks.substr(end + 1);
        if (first) line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
        else out += '\n';
        if (!line.empty()) out += first ? " " : "    ";
        out += line;
        first = false;
    }
    return out + '\n';
}

}  // namespace qor::core
