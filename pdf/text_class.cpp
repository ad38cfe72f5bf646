/*
 * Classifies single code points with fixed range tests, and walks UTF-8 strings to find, count or
 * normalise code points. The string functions decode through fw::utf8 and pass the results to the
 * same classifiers, so hasLetter and collapseWhite follow isLetter and isWhite. Nothing is kept
 * between calls.
 */
#include "pdf/text_class.h"

#include <string>

#include "fw/utf8.h"

namespace qor::pdf {

namespace {

struct Range {
    char32_t first, last;
};

// Letter blocks, ignoring the few signs inside some of them.
constexpr Range kLetterRanges[] = {
    {0x00C0, 0x00D6}, {0x00D8, 0x00F6}, {0x00F8, 0x02AF}, {0x0370, 0x0373}, {0x0376, 0x0377},
    {0x037B, 0x037D}, {0x0386, 0x0386}, {0x0388, 0x03FF}, {0x0400, 0x0481}, {0x048A, 0x052F},
    {0x0531, 0x0556}, {0x0561, 0x0587}, {0x05D0, 0x05EA}, {0x0620, 0x064A}, {0x0671, 0x06D3},
    {0x0900, 0x0DFF}, {0x0E01, 0x0E30}, {0x10A0, 0x10FF}, {0x1E00, 0x1FFF}, {0x3041, 0x3096},
    {0x30A1, 0x30FA}, {0x3105, 0x312F}, {0x3131, 0x318E}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
    {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFB00, 0xFB06}, {0x20000, 0x2FA1F},
};

// A linear scan with both ends of a range inclusive; the ranges need no particular order.
bool inRanges(char32_t c, const auto& ranges) {
    for (const Range& range : ranges)
        if (c >= range.first && c <= range.last) return true;
    return false;
}

}  // namespace

bool isLetter(char32_t c) noexcept {
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')) return true;
    // The test against 0xC0, the lowest table entry, spares ASCII digits and punctuation the scan.
    return c >= 0xC0 && inRanges(c, kLetterRanges);
}

// Works by block, without case tables. In Latin Extended-A parity decides, and it flips in two
// stretches: U+0101 is odd and lower, while U+013A lies in 0x139-0x148, where the even code is the
// lower one. Letters outside the tested blocks count as not lower.
bool isLowerLetter(char32_t c) noexcept {
    if (c >= U'a' && c <= U'z') return true;
    // 0xF7 is the division sign, the one non-letter in this stretch.
    if (c >= 0xDF && c <= 0xFF) return c != 0xF7;
    // Latin Extended-A pairs upper and lower case, upper first.
    if (c >= 0x100 && c <= 0x17F) return (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E) ? c % 2 == 0 : c % 2 == 1;
    if (c >= 0x3AC && c <= 0x3CE) return true;  // Greek
    if (c >= 0x430 && c <= 0x45F) return true;  // Cyrillic
    if (c >= 0x561 && c <= 0x587) return true;  // Armenian
    return false;
}

bool isWhite(char32_t c) noexcept {
    return c == U' ' || (c >= U'\t' && c <= U'\r') || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

char32_t firstCodePoint(std::string_view text) noexcept {
    if (text.empty()) return 0;
    std::size_t length = 0;
    return fw::utf8::decodeCodePoint(text, 0, length);
}

namespace {

// The start of the code point that ends before `end`.
std::size_t startBefore(std::string_view text, std::size_t end) {
    // Needs end to be at least 1, or the subtraction wraps. The loop steps back over continuation
    // bytes, to at most four bytes in all: for 61 C3 A9 with end 3 it passes A9 and stops at C3,
    // index 1.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    return start;
}

}  // namespace

char32_t lastCodePoint(std::string_view text) noexcept {
    if (text.empty()) return 0;
    std::size_t length = 0;
    return fw::utf8::decodeCodePoint(text, startBefore(text, text.size()), length);
}

char32_t secondLastCodePoint(std::string_view text) noexcept {
    if (text.empty()) return 0;
    std::size_t last = startBefore(text, text.size());
    // The last code point starts the text, so nothing precedes it; startBefore must not be called
    // with 0.
    if (last == 0) return 0;
    std::size_t length = 0;
    return fw::utf8::decodeCodePoint(text, startBefore(text, last), length);
}

std::size_t codePointCount(std::string_view text) noexcept {
    std::size_t count = 0;
    // Counts bytes that are not UTF-8 continuation bytes, without decoding: 61 C3 A9 gives 2.
    for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

bool hasLetter(std::string_view text) noexcept {
    for (std::size_t i = 0, length = 0; i < text.size(); i += length)
        if (isLetter(fw::utf8::decodeCodePoint(text, i, length))) return true;
    return false;
}

std::string collapseWhite(std::string_view text) {
    std::string out;
    bool pendingSpace = false;
    for (std::size_t i = 0, length = 0; i < text.size(); i += length) {
        char32_t c = fw::utf8::decodeCodePoint(text, i, length);
        if (isWhite(c)) {
            // A space is only noted here and written before the next visible code point. Leading
            // white space finds out empty and trailing white space has no successor, so "  a \t b
            // " becomes "a b".
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace) out += ' ';
        pendingSpace = false;
        out.append(text.substr(i, length));
    }
    return out;
}

}  // namespace qor::pdf
