// Markup compatibility (ECMA-376 Part 3): ignorable namespaces and
// alternate content resolved in place, so readers see only markup they know.
// Prefixes are compared as written, without resolving namespaces.
#pragma once

#include <string>
#include <vector>

#include "fw/xml.h"

namespace qor::ooxml {

inline constexpr std::string_view MC_NS = "http://schemas.openxmlformats.org/markup-compatibility/2006";

struct MarkupCompatOptions {
    std::vector<std::string> supportedPrefixes;  // understood: never ignored, their choices taken
    bool preserveAlternateContent = false;       // leave mc:AlternateContent in the tree
    std::vector<std::string> keepElements;       // qualified names kept whole, declarations below ignored
    std::vector<std::string> ignorablePrefixes;  // ignorable from the root down
};

// Rewrites the tree below `root` in place. The tree's nesting must be bounded
// by the caller (the walk recurses once per element level).
void processMarkupCompatibility(fw::xml::Document& doc, fw::xml::Node& root, const MarkupCompatOptions& options);

}  // namespace qor::ooxml
