// Table behind heading slugs: code points whose compatibility decomposition
// keeps ASCII letters or digits, with the ASCII text they fold to (0x01 marks
// a separator). Sorted by code point.
#pragma once

#include <cstddef>

namespace qor::core {

struct SlugFold {
    char32_t code;
    const char* text;
};

extern const SlugFold kSlugFolds[];
extern const std::size_t kSlugFoldCount;

}  // namespace qor::core
