// The structure tree root of a tagged PDF, typed.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pdf/object.h"

namespace qor::pdf {

struct StructTreeRoot {
    std::vector<Object> kids;  // the objects of /K: references or dictionaries
    Object idTree, parentTree;
    std::optional<std::int64_t> parentTreeNextKey;
    Object roleMap, classMap;  // dictionaries, or null
    Object namespaces;         // an array, or null
    Object af, pronunciationLexicon;
    Object raw;
    Dict extras;  // the other keys
};

// Fails with "pdf/tagged/struct-tree/not-dict", "…/bad-type" or "…/bad-kid".
StructTreeRoot typeStructTreeRoot(const Object& dict);

}  // namespace qor::pdf
