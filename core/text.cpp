/*
 * Trims white space, builds heading slugs and formats the current time, keeping no state between
 * calls. Both text functions walk their input through nextCodePoint, which moves the caller's
 * index, so their loops have no increment of their own. Slugs take two passes: the first folds
 * each code point to ASCII, the second collapses the dashes that leaves.
 */
#include "core/text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "core/slug_table.h"
#include "fw/utf8.h"

namespace qor::core {

namespace {

// The code point at text[i], advancing i past it.
char32_t nextCodePoint(std::string_view text, std::size_t& i) {
    std::size_t length = 0;
    char32_t c = fw::utf8::decodeCodePoint(text, i, length);
    i += length;
    return c;
}

bool isWhiteCodePoint(char32_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

}  // namespace

std::string_view trimWhite(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        // Decode with a copy of the index, so begin still points at the first non-white code point
        // on break.
        std::size_t next = begin;
        if (!isWhiteCodePoint(nextCodePoint(text, next))) break;
        begin = next;
    }
    // Scans forward, as code points vary in length: end moves past each non-white one. " a b "
    // gives begin 1, end 4.
    std::size_t end = begin;
    for (std::size_t i = begin; i < text.size();) {
        if (!isWhiteCodePoint(nextCodePoint(text, i))) end = i;
    }
    return text.substr(begin, end - begin);
}

std::string headingSlug(std::string_view text) {
    std::string folded;
    folded.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = nextCodePoint(text, i);
        if (c < 0x80) {
            char a = static_cast<char>(c);
            if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
            folded += (a >= 'a' && a <= 'z') || (a >= '0' && a <= '9') ? a : '-';
            continue;
        }
        // Dropped before the lookup, or a mark without a table entry would become a dash and split
        // the word.
        if (c >= 0x300 && c <= 0x36F) continue;
        const SlugFold* end = kSlugFolds + kSlugFoldCount;
        // Binary search: kSlugFolds must stay sorted by ascending code.
        const SlugFold* hit = std::lower_bound(kSlugFolds, end, c,
                                               [](const SlugFold& f, char32_t code) { return f.code < code; });
        if (hit != end && hit->code == c) {
            for (const char* p = hit->text; *p; ++p) folded += *p == '\x01' ? '-' : *p;
        } else {
            folded += '-';
        }
    }
    std::string slug;
    // Skips leading and repeated dashes: "A & B" folds to "a---b" and ends as "a-b".
    for (char c : folded) {
        if (c == '-' && (slug.empty() || slug.back() == '-')) continue;
        slug += c;
    }
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
    return slug.empty() ? "section" : slug;
}

std::string currentIsoTime() {
    // One clock reading feeds both seconds and milliseconds, so they can't come from different
    // moments.
    auto now = std::chrono::system_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms));
    return buffer;
}

}  // namespace qor::core
