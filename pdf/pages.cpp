/*
 * Turns parsed dictionaries into a typed catalog and typed pages, lists the pages of the page tree
 * and finds the resources a page inherits. typeCatalog and typePage read one dictionary and follow
 * no references; a wrong basic structure throws, while most optional entries of the wrong type are
 * just left unset. walkPageTree and resolvePageResources do follow references, through the
 * resolver passed in, the first down through /Kids and the second up through /Parent. Both guard
 * against cycles and excessive depth, since the links come from the document.
 */
#include "pdf/pages.h"

#include <cmath>
#include <set>

#include "pdf/pdf_errors.h"

namespace qor::pdf {

namespace {

constexpr std::size_t kMaxParentSteps = 64;  // /Parent chain followed for inherited resources

// Accepts exactly four direct numbers and gives them in the order written, without sorting the
// corners; anything else counts as no box.
std::optional<std::array<double, 4>> box(const Object& value) {
    if (!value.isArray() || value.asArray().size() != 4) return std::nullopt;
    std::array<double, 4> out;
    for (std::size_t i = 0; i < 4; ++i) {
        if (!value.asArray()[i].isNumber()) return std::nullopt;
        out[i] = value.asArray()[i].asNumber();
    }
    return out;
}

std::optional<std::string> nameOf(const Object& value) {
    return value.isName() ? std::optional(value.asName()) : std::nullopt;
}

std::optional<Ref> refOf(const Object& value) { return value.isRef() ? std::optional(value.asRef()) : std::nullopt; }

}  // namespace

Catalog typeCatalog(const Object& dict) {
    if (!dict.isDict()) throwParse("pdf/catalog/not-dict", "Catalog must be a dictionary");
    const Object& type = dict.get("Type");
    // A missing /Type is accepted, a different one is not.
    if (!type.isNull() && !type.isName("Catalog")) throwParse("pdf/catalog/bad-type", "/Type entry must be /Catalog");
    if (!dict.get("Pages").isRef()) throwParse("pdf/catalog/missing-pages", "Catalog is missing required /Pages reference");
    Catalog catalog;
    catalog.pages = dict.get("Pages").asRef();
    catalog.raw = dict;
    catalog.version = nameOf(dict.get("Version"));
    catalog.pageLayout = nameOf(dict.get("PageLayout"));
    catalog.pageMode = nameOf(dict.get("PageMode"));
    if (dict.get("Lang").isString()) catalog.lang = dict.get("Lang").asString().bytes;
    catalog.outlines = refOf(dict.get("Outlines"));
    catalog.metadata = refOf(dict.get("Metadata"));
    catalog.structTreeRoot = refOf(dict.get("StructTreeRoot"));
    catalog.markInfo = dict.get("MarkInfo");
    const Object& marked = catalog.markInfo.get("Marked");
    // Anything but a boolean true, a missing entry included, leaves the document untagged.
    catalog.tagged = marked.is(ObjType::Bool) && marked.asBool();
    return catalog;
}

// Types what this dictionary itself says; boxes, rotation and resources of ancestors are not
// looked up here.
Page typePage(const Object& dict, const Ref& ref) {
    if (!dict.isDict()) throwParse("pdf/page/not-dict", "Page must be a dictionary");
    const Object& type = dict.get("Type");
    if (!type.isNull() && !type.isName("Page")) throwParse("pdf/page/bad-type", "/Type must be /Page when present");
    Page page;
    page.ref = ref;
    page.parent = refOf(dict.get("Parent"));
    page.mediaBox = box(dict.get("MediaBox"));
    page.cropBox = box(dict.get("CropBox"));
    page.resources = dict.get("Resources");
    const Object& contents = dict.get("Contents");
    if (contents.isRef()) {
        page.contents.push_back(contents.asRef());
    } else if (contents.isArray()) {
        // Order is kept because the streams run one after another with shared state. Elements that
        // are not references are skipped.
        for (const Object& item : contents.asArray())
            if (item.isRef()) page.contents.push_back(item.asRef());
    }
    const Object& rotate = dict.get("Rotate");
    // The range test comes before the cast because converting NaN or a double too large for the
    // integer type is undefined.
    if (rotate.isNumber() && std::isfinite(rotate.asNumber()) && std::abs(rotate.asNumber()) < 1e9) {
        auto degrees = static_cast<long long>(rotate.asNumber());
        // Brings multiples of 90 into 0 to 270: -90 becomes 270 and 450 becomes 90. Other angles,
        // such as 45, count as 0.
        page.rotate = degrees % 90 == 0 ? static_cast<int>(((degrees % 360) + 360) % 360) : 0;
    }
    page.annots = dict.get("Annots");
    page.raw = dict;
    return page;
}

std::vector<Ref> walkPageTree(const Ref& root, const Resolver& resolve, const PageTreeLimits& limits) {
    std::vector<Ref> pages;
    std::set<Ref> visited;
    // Depth first with an explicit stack, kids pushed in reverse.
    std::vector<std::pair<Ref, std::size_t>> stack{{root, 0}};
    while (!stack.empty()) {
        auto [ref, depth] = stack.back();
        stack.pop_back();
        // The root has depth 0, so a node at exactly maxDepth is still accepted.
        if (depth > limits.maxDepth) throwParse("pdf/pages/max-depth", "page tree depth limit exceeded");
        // The set covers the whole walk, not just the current path, so a node listed under two
        // parents is refused as well. This also bounds the work.
        if (!visited.insert(ref).second) throwParse("pdf/pages/cycle", "cycle detected in page tree", fw::Json::Object{{"object", ref.num}});
        Object node = resolve(Object::ref(ref.num, ref.gen));
        if (!node.isDict()) throwParse("pdf/pages/not-dict", "page tree node is not a dict", fw::Json::Object{{"object", ref.num}});
        const Object& type = node.get("Type");
        const Object& kids = node.get("Kids");
        // A node with neither /Type nor /Kids passes as a page. One with another type and no /Kids
        // fails below instead.
        if (type.isName("Page") || (kids.isNull() && type.isNull())) {
            if (pages.size() >= limits.maxPages) throwParse("pdf/pages/too-many", "page count limit exceeded");
            pages.push_back(ref);
            continue;
        }
        // The array itself may be indirect, but its elements must be references, since pages are
        // identified by them.
        Object kidList = kids.isRef() ? resolve(kids) : kids;
        if (!kidList.isArray()) throwParse("pdf/pages/missing-kids", "intermediate page tree node missing /Kids array");
        const Array& items = kidList.asArray();
        // For kids A, B, C the stack receives C, B, A, so A and all below it are handled before B.
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            if (!it->isRef()) throwParse("pdf/pages/non-ref-kid", "page tree /Kids entries must be indirect refs");
            stack.emplace_back(it->asRef(), depth + 1);
        }
    }
    return pages;
}

Object resolvePageResources(const Object& page, const Resolver& resolve) {
    std::set<Ref> seen;
    Object node = page;
    // Looks at the page and up to 64 ancestors, then gives up with an empty dictionary.
    for (std::size_t step = 0; step <= kMaxParentSteps && node.isDict(); ++step) {
        const Object& resources = node.get("Resources");
        if (!resources.isNull()) {
            if (!resources.isDict() && !resources.isRef()) throwParse("pdf/resources/bad-shape", "/Resources must be a dict or indirect ref");
            Object resolved = resolve(resources);
            // The nearest /Resources entry ends the search and is not merged with those above,
            // even when it resolves to something other than a dictionary.
            return resolved.isDict() ? resolved : Object::dict({});
        }
        const Object& parent = node.get("Parent");
        if (!parent.isRef()) break;
        // Following the same parent reference twice means the chain loops.
        if (!seen.insert(parent.asRef()).second) throwParse("pdf/resources/cycle", "cycle in page-tree parent chain");
        node = resolve(parent);
    }
    return Object::dict({});
}

}  // namespace qor::pdf
