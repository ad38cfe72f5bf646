#include "core/md_print.h"

#include <algorithm>

namespace qor::core {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Longest run of `c` in `text`.
std::size_t longestRun(std::string_view text, char c) {
    std::size_t best = 0, run = 0;
    for (char x : text) {
        run = x == c ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

// The guarded form of one printed paragraph line.
std::string guardLine(std::string_view line) {
    // Four or more leading blanks would turn the line into indented code;
    // Markdown drops a paragraph line's leading blanks anyway, so drop them.
    std::size_t indent = 0;
    while (indent < line.size() && line[indent] == ' ') ++indent;
    if (indent >= 4 || (indent < line.size() && line[indent] == '\t')) {
        while (indent < line.size() && isBlank(line[indent])) ++indent;
        line.remove_prefix(indent);
        indent = 0;
    }
    std::string out(line.substr(0, indent));
    std::string_view rest = line.substr(indent);
    if (rest.empty()) return out;

    // A line of only "-" and blanks ("--- -" too), or only "=" with trailing
    // blanks: setext underline or thematic break.
    std::string_view body = rest;
    while (!body.empty() && isBlank(body.back())) body.remove_suffix(1);
    if (!body.empty() && (body.find_first_not_of("- \t") == std::string_view::npos ||
                          body.find_first_not_of('=') == std::string_view::npos)) {
        return out + "\\" + std::string(rest);
    }

    auto endsMarker = [&](std::size_t at) { return at >= rest.size() || isBlank(rest[at]); };

    // "1." or "1)" then a blank or line end: ordered list item.
    std::size_t digits = 0;
    while (digits < rest.size() && digits < 10 && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits >= 1 && digits <= 9 && digits < rest.size() && (rest[digits] == '.' || rest[digits] == ')') &&
        endsMarker(digits + 1)) {
        return out + std::string(rest.substr(0, digits)) + "\\" + std::string(rest.substr(digits));
    }

    // "-", "+", "*" or one to six "#" then a blank or line end.
    char c = rest[0];
    if ((c == '-' || c == '+' || c == '*') && endsMarker(1)) return out + "\\" + std::string(rest);
    if (c == '#') {
        std::size_t hashes = 0;
        while (hashes < rest.size() && rest[hashes] == '#') ++hashes;
        if (hashes <= 6 && endsMarker(hashes)) return out + "\\" + std::string(rest);
    }
    return out + std::string(rest);
}

}  // namespace

std::string escapeText(std::string_view text) {
    std::string out;
    appendEscapedText(out, text);
    return out;
}

void appendEscapedText(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        switch (c) {
            case '\\': case '`': case '*': case '_': case '[': case ']': case '<': case '>': case '~':
                out += '\\';
                break;
            case '&': {
                // "&amp;" or "&#38;" in the text must stay literal, not become a character reference.
                std::size_t end = i + 1;
                if (end < text.size() && text[end] == '#') ++end;
                std::size_t start = end;
                while (end < text.size() && end - start < 32 &&
                       ((text[end] >= 'a' && text[end] <= 'z') || (text[end] >= 'A' && text[end] <= 'Z') ||
                        (text[end] >= '0' && text[end] <= '9')))
                    ++end;
                if (end > start && end < text.size() && text[end] == ';') out += '\\';
                break;
            }
            default: break;
        }
        out += c;
    }
}

std::string codeSpan(std::string_view code) {
    std::string fence(longestRun(code, '`') + 1, '`');
    bool pad = !code.empty() && (code.front() == '`' || code.back() == '`' || isBlank(code.front()) ||
                                 isBlank(code.back()) || code.front() == '\n' || code.back() == '\n');
    std::string out = fence;
    if (pad) out += ' ';
    out += code;
    if (pad) out += ' ';
    out += fence;
    return out;
}

std::string guardParagraphLines(std::string_view paragraph) {
    std::string out;
    out.reserve(paragraph.size() + 8);
    std::size_t start = 0;
    for (;;) {
        std::size_t end = paragraph.find('\n', start);
        out += guardLine(paragraph.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

std::string codeFence(std::string_view content) {
    std::size_t longest = 0;
    std::size_t start = 0;
    while (start <= content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string_view::npos) end = content.size();
        std::string_view line = content.substr(start, end - start);
        // A closing fence may be indented by up to three spaces.
        std::size_t indent = 0;
        while (indent < line.size() && indent < 3 && line[indent] == ' ') ++indent;
        std::size_t run = 0;
        while (indent + run < line.size() && line[indent + run] == '`') ++run;
        if (run >= 3) longest = std::max(longest, run);
        start = end + 1;
    }
    return std::string(std::max<std::size_t>(3, longest + 1), '`');
}

}  // namespace qor::core
