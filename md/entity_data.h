// The HTML5 named character references (md/tables/gen_entities.py).
#pragma once

#include <cstddef>

namespace qor::md::entities {

struct NamedEntity {
    const char* name;        // without "&" and ";"
    const char* characters;  // UTF-8
};

extern const NamedEntity kNamedEntities[];  // sorted by name, byte order
extern const std::size_t kNamedEntitiesCount;

}  // namespace qor::md::entities
