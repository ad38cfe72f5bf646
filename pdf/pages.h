// The typed catalog and pages, the page tree walk and resource inheritance.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pdf/object.h"

namespace qor::pdf {

struct Catalog {
    Ref pages;
    Object raw;
    std::optional<std::string> version, pageLayout, pageMode, lang;
    std::optional<Ref> outlines, metadata, structTreeRoot;
    Object markInfo;
    bool tagged = false;  // /MarkInfo /Marked true
};
Catalog typeCatalog(const Object& dict);

struct Page {
    Ref ref;
    std::optional<Ref> parent;
    std::optional<std::array<double, 4>> mediaBox, cropBox;
    Object resources;  // as written on the page; see resolvePageResources
    std::vector<Ref> contents;
    int rotate = 0;
    Object annots;
    Object raw;
};
Page typePage(const Object& dict, const Ref& ref);

using Resolver = std::function<Object(const Object&)>;

struct PageTreeLimits {
    std::size_t maxDepth = 64;       // nesting of page tree nodes (stack, hostile chains)
    std::size_t maxPages = 200000;   // leaves (memory)
};
// The page references in document order, depth first.
std::vector<Ref> walkPageTree(const Ref& root, const Resolver& resolve, const PageTreeLimits& limits = {});

// The /Resources of the page or of its nearest ancestor that has them,
// resolved; an empty dictionary when none has.
Object resolvePageResources(const Object& page, const Resolver& resolve);

}  // namespace qor::pdf
