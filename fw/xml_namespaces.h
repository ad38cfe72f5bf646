// Names as readers spell them, whatever prefixes a document chose. Readers
// compare element and attribute names as written ("w:body"); a valid document
// may bind the same namespace to another prefix ("ns0:body") or make it the
// default namespace ("body"). Given the prefixes a reader expects for each
// namespace name, this renames such names to the expected form.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fw/xml.h"

namespace qor::fw::xml {

class PrefixNormalizer {
public:
    explicit PrefixNormalizer(std::span<const CanonicalPrefix> table) : table_(table) {}

    // Records the namespace declarations among the attributes (names as
    // written) of the element opened at `depth`.
    void enter(std::span<const Attr> attrs, std::size_t depth);
    // Forgets the declarations of the element at `depth`, which closed.
    void leave(std::size_t depth);
    // Whether some declaration in scope asks for renaming; most documents
    // use the expected prefixes and never do.
    bool renaming() const { return renaming_ > 0; }
    // The expected form of an element's or attribute's name, or nothing when
    // it is already so (unprefixed attributes belong to no namespace).
    std::optional<std::string> rename(std::string_view name, bool element) const;
    bool empty() const { return table_.empty(); }

private:
    struct Binding {
        std::string_view prefix;  // "" for the default namespace
        std::size_t depth;
        std::optional<std::string_view> expected;  // the table's prefix for its namespace, when listed
        bool renames() const { return expected && *expected != prefix; }
    };

    std::span<const CanonicalPrefix> table_;
    std::vector<Binding> bindings_;  // innermost last
    std::size_t renaming_ = 0;
};

}  // namespace qor::fw::xml
