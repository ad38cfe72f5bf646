// Tables generated from the Unicode Character Database (md/tables/gen_unicode.py).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor::md::unicode {

struct CodeRange {
    char32_t first, last;
};
struct CaseFold {
    char32_t codePoint;
    const char* folded;  // UTF-8
};

extern const CodeRange kWhiteSpace[];     // general category Zs
extern const std::size_t kWhiteSpaceCount;
extern const CodeRange kPunctuation[];    // general categories P and S
extern const std::size_t kPunctuationCount;
extern const CaseFold kCaseFolds[];       // full case folding, sorted by code point
extern const std::size_t kCaseFoldsCount;

}  // namespace qor::md::unicode
