// The logical structure of a tagged PDF as a plain outline: elements with
// their role-mapped tag and page, and the marked-content leaves that tie
// them to the text of the pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdf/document.h"

namespace qor::pdf {

// An element (no mcid) or a marked-content leaf (mcid set, no kids).
struct StructNode {
    std::optional<std::string> tag;  // /S after role mapping; none without /S
    std::size_t pageIndex = 0;
    std::optional<std::int64_t> mcid;
    std::vector<StructNode> kids;

    bool isLeaf() const noexcept { return mcid.has_value(); }
};

// Elements nested deeper than this are left out (a hostile tree would
// otherwise exhaust the stack).
inline constexpr std::size_t kMaxStructDepth = 256;

struct StructOutline {
    std::vector<StructNode> elements;  // the root's kids, in order
    std::size_t tooDeep = 0;           // elements left out below kMaxStructDepth
};

// The outline, or nothing when the document is not tagged (no structure
// tree root, one that does not resolve or type, or one without kids).
// Never fails.
std::optional<StructOutline> readStructure(Document& document);

}  // namespace qor::pdf
