#include "core/md_print.h"

#include <algorithm>
#include <array>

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

// One printed paragraph line, guarded.
void appendGuardedLine(std::string& out, std::string_view line) {
    // Four or more leading blanks would turn the line into indented code;
    // Markdown drops a paragraph line's leading blanks anyway, so drop them.
    std::size_t indent = 0;
    while (indent < line.size() && line[indent] == ' ') ++indent;
    if (indent >= 4 || (indent < line.size() && line[indent] == '\t')) {
        while (indent < line.size() && isBlank(line[indent])) ++indent;
        line.remove_prefix(indent);
        indent = 0;
    }
    out.append(line.substr(0, indent));
    std::string_view rest = line.substr(indent);
    if (rest.empty()) return;

    // A line of only "-" and blanks ("--- -" too), or only "=" with trailing
    // blanks: setext underline or thematic break.
    std::string_view body = rest;
    while (!body.empty() && isBlank(body.back())) body.remove_suffix(1);
    if (!body.empty() && (body.find_first_not_of("- \t") == std::string_view::npos ||
                          body.find_first_not_of('=') == std::string_view::npos)) {
        out.append(1, '\\').append(rest);
        return;
    }

    auto endsMarker = [&](std::size_t at) { return at >= rest.size() || isBlank(rest[at]); };

    // "1." or "1)" then a blank or line end: ordered list item.
    std::size_t digits = 0;
    while (digits < rest.size() && digits < 10 && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits >= 1 && digits <= 9 && digits < rest.size() && (rest[digits] == '.' || rest[digits] == ')') &&
        endsMarker(digits + 1)) {
        out.append(rest.substr(0, digits)).append(1, '\\').append(rest.substr(digits));
        return;
    }

    // "-", "+", "*" or one to six "#" then a blank or line end.
    char c = rest[0];
    bool marker = (c == '-' || c == '+' || c == '*') && endsMarker(1);
    if (c == '#') {
        std::size_t hashes = 0;
        while (hashes < rest.size() && rest[hashes] == '#') ++hashes;
        marker = hashes <= 6 && endsMarker(hashes);
    }
    if (marker) out += '\\';
    out.append(rest);
}

// Characters that may start Markdown syntax inside a line.
constexpr auto kSpecial = [] {
    std::array<bool, 256> special{};
    for (unsigned char c : std::string_view("\\`*_[]<>~&")) special[c] = true;
    return special;
}();

}  // namespace

void appendEscapedText(std::string& out, std::string_view text) {
    // Plain stretches go out whole; most text has few special characters.
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!kSpecial[static_cast<unsigned char>(c)]) continue;
        if (c == '&') {
            // "&amp;" or "&#38;" in the text must stay literal, not become a character reference.
            std::size_t end = i + 1;
            if (end < text.size() && text[end] == '#') ++end;
            std::size_t start = end;
            while (end < text.size() && end - start < 32 &&
                   ((text[end] >= 'a' && text[end] <= 'z') || (text[end] >= 'A' && text[end] <= 'Z') ||
                    (text[end] >= '0' && text[end] <= '9')))
                ++end;
            if (!(end > start && end < text.size() && text[end] == ';')) continue;
        }
        out.append(text.substr(plain, i - plain)).append(1, '\\');
        plain = i;
    }
    out.append(text.substr(plain));
}

void appendCodeSpan(std::string& out, std::string_view code) {
    const std::size_t fence = longestRun(code, '`') + 1;
    bool pad = !code.empty() && (code.front() == '`' || code.back() == '`' || isBlank(code.front()) ||
                                 isBlank(code.back()) || code.front() == '\n' || code.back() == '\n');
    out.append(fence, '`');
    if (pad) out += ' ';
    out += code;
    if (pad) out += ' ';
    out.append(fence, '`');
}

void appendGuardedParagraph(std::string& out, std::string_view paragraph) {
    std::size_t start = 0;
    for (;;) {
        std::size_t end = paragraph.find('\n', start);
        appendGuardedLine(out, paragraph.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        out += '\n';
        start = end + 1;
    }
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
