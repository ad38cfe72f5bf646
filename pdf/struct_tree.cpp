/*
 * Turns the structure tree of a tagged PDF into plain data in two stages. typeStructTreeRoot
 * checks the root dictionary and throws on a wrong shape; readStructure catches that, returns
 * nothing, and otherwise hands the root's kids to an OutlineReader. The reader descends through
 * element and readKid, which call each other, and resolves kids through visit, whose set of
 * references already met is shared by the whole walk. Below the root, a kid that does not resolve
 * to a dictionary is dropped and the walk goes on.
 */
#include "pdf/struct_tree.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string_view>

#include "pdf/pdf_errors.h"
#include "pdf/struct_outline.h"

namespace qor::pdf {

namespace {

// A longer chain is not an error: the type reached after this many steps becomes the tag, standard
// or not.
constexpr std::size_t kMaxRoleSteps = 16;  // role map chain followed for one type

// Sorted at compile time because isStandardType searches by halves. The array size must equal the
// number of names: a larger one would leave empty views in it, and the empty type would then count
// as standard.
constexpr auto kStandardTypes = [] {
    std::array<std::string_view, 57> types{
        "Document", "DocumentFragment", "Part", "Art", "Sect", "Div", "Aside", "BlockQuote", "Caption", "TOC",
        "TOCI", "Index", "NonStruct", "Private", "Title", "P", "H", "H1", "H2", "H3", "H4", "H5", "H6", "L", "LI",
        "Lbl", "LBody", "Table", "TR", "TH", "TD", "THead", "TBody", "TFoot", "Span", "Quote", "Note", "FENote",
        "Reference", "BibEntry", "Code", "Link", "Annot", "Sub", "Em", "Strong", "Ruby", "RB", "RT", "RP",
        "Warichu", "WT", "WP", "Figure", "Formula", "Form", "Artifact"};
    std::sort(types.begin(), types.end());
    return types;
}();

bool isStandardType(std::string_view type) {
    return std::binary_search(kStandardTypes.begin(), kStandardTypes.end(), type);
}

[[noreturn]] void badKid(const char* message) { throwParse("pdf/tagged/struct-tree/bad-kid", message); }

// Keeps references to the document and to root.roleMap, so both must outlive the reader. seen_ and
// tooDeep_ are not reset between reads, so one reader serves one walk.
class OutlineReader {
public:
    OutlineReader(Document& document, const StructTreeRoot& root) : document_(document), roleMap_(root.roleMap) {
        // Pages are keyed by the address of their dictionary, so a /Pg matches when it resolves to
        // that very Dict, not to an equal copy. If two pages share a dictionary, emplace keeps the
        // lower index.
        for (std::size_t i = 0; i < document.pages.size(); ++i) {
            if (const Dict* dict = document.pages[i].raw.dictOf()) pageOf_.emplace(dict, i);
        }
    }

    StructOutline read(const std::vector<Object>& kids) {
        StructOutline outline;
        for (const Object& kid : kids) {
            // Root kids skip the isElement check that readKid makes, so a dictionary without /S
            // still becomes a node here, with no tag. Page 0 is the fallback for the top level.
            Object dict = visit(kid);
            if (dict.isNull()) continue;
            if (auto node = element(dict, 0, 1)) outline.elements.push_back(std::move(*node));
        }
        outline.tooDeep = tooDeep_;
        return outline;
    }

private:
    // The dictionary a kid names, or null when it is met again by reference
    // or does not resolve to a dictionary.
    Object visit(const Object& kid) {
        // The reference is recorded before it is resolved, so a kid that points back to an
        // ancestor ends here instead of recursing. With 5 0 R listed under two parents, the first
        // one visited keeps it.
        if (kid.isRef() && !seen_.insert(kid.asRef()).second) return Object();
        try {
            Object value = document_.resolveOnce(kid);
            return value.isDict() ? value : Object();
        } catch (const std::exception&) {
            return Object();
        }
    }

    std::optional<std::size_t> pageIndex(const Object& dict) {
        const Object& pg = dict.get("Pg");
        if (pg.isNull()) return std::nullopt;
        try {
            const Dict* page = document_.resolve(pg).dictOf();
            // Looking up a null page is harmless, since the constructor stores no null keys; the
            // test of page then rejects it.
            if (auto found = pageOf_.find(page); page && found != pageOf_.end()) return found->second;
        } catch (const std::exception&) {
        }
        return std::nullopt;
    }

    // /Type may be absent, but if present it must be /StructElem. A dictionary with /S and /Type
    // /MCR is therefore no element and goes on to the MCID test.
    static bool isElement(const Object& dict) {
        const Object& type = dict.get("Type");
        return dict.get("S").isName() && (type.isNull() || type.isName("StructElem"));
    }

    // With a role map of Heading1 to Title1 and Title1 to H1, Heading1 gives H1. A type that is
    // already standard is not looked up, so the map cannot redefine it. If A maps to B and B back
    // to A, the result is A, the type as written.
    std::optional<std::string> tag(const Object& dict) const {
        const Object& s = dict.get("S");
        if (!s.isName()) return std::nullopt;
        std::string type = s.asName();
        if (!roleMap_.isDict()) return type;
        std::set<std::string> chain{type};
        std::string current = type;
        for (std::size_t step = 0; step < kMaxRoleSteps && !isStandardType(current); ++step) {
            const Object& mapped = roleMap_.get(current);
            if (!mapped.isName()) break;
            if (!chain.insert(mapped.asName()).second) return type;  // a cycle
            current = mapped.asName();
        }
        return current;
    }

    // The element node of a dictionary, nothing below the depth bound.
    std::optional<StructNode> element(const Object& dict, std::size_t inheritedPage, std::size_t depth) {
        // The kids of a refused element are not visited, so a whole subtree cut off here adds one
        // to the count.
        if (depth > kMaxStructDepth) {
            ++tooDeep_;
            return std::nullopt;
        }
        StructNode node;
        node.tag = tag(dict);
        node.pageIndex = pageIndex(dict).value_or(inheritedPage);
        const Object& k = dict.get("K");
        if (k.isArray()) {
            for (const Object& item : k.asArray()) readKid(item, node, depth);
        } else {
            // A single kid needs no array around it. A value that is no integer, reference or
            // dictionary adds nothing.
            readKid(k, node, depth);
        }
        node.kids.shrink_to_fit();  // a large tree is held whole while the pages are read
        return node;
    }

    void readKid(const Object& item, StructNode& parent, std::size_t depth) {
        if (item.isInt()) {
            // A bare integer is a marked-content id on the page of the element that holds it.
            parent.kids.push_back({.pageIndex = parent.pageIndex, .mcid = item.asInt()});
            return;
        }
        if (!item.isRef() && !item.isDict()) return;
        Object dict = visit(item);
        if (dict.isNull()) return;
        if (isElement(dict)) {
            if (auto child = element(dict, parent.pageIndex, depth + 1)) parent.kids.push_back(std::move(*child));
        } else if (dict.get("MCID").isInt()) {
            // A marked-content reference may name its own page, which wins over the parent's.
            // Dictionaries with neither an element's shape nor an integer MCID leave no node.
            parent.kids.push_back({.pageIndex = pageIndex(dict).value_or(parent.pageIndex), .mcid = dict.get("MCID").asInt()});
        }
    }

    Document& document_;
    const Object& roleMap_;
    std::map<const Dict*, std::size_t> pageOf_;
    std::set<Ref> seen_;
    std::size_t tooDeep_ = 0;
};

}  // namespace

StructTreeRoot typeStructTreeRoot(const Object& dict) {
    if (!dict.isDict()) throwParse("pdf/tagged/struct-tree/not-dict", "StructTreeRoot must be a dictionary");
    const Object& type = dict.get("Type");
    if (!type.isNull() && !type.isName("StructTreeRoot")) {
        throwParse("pdf/tagged/struct-tree/bad-type", "/Type entry must be /StructTreeRoot");
    }
    StructTreeRoot root;
    const Object& k = dict.get("K");
    if (k.isRef() || k.isDict()) {
        root.kids.push_back(k);
    } else if (k.isArray()) {
        for (const Object& kid : k.asArray()) {
            if (!kid.isRef() && !kid.isDict()) badKid("StructTreeRoot /K array entries must be refs or dicts");
            root.kids.push_back(kid);
        }
    } else if (!k.isNull()) {
        badKid("StructTreeRoot /K must be a ref, dict, or array");
    }
    // A value dropped for its type, such as a /RoleMap that is no dictionary, leaves its field
    // unset and does not go to extras.
    for (const auto& [key, value] : dict.asDict().entries()) {
        if (key == "IDTree") {
            root.idTree = value;
        } else if (key == "ParentTree") {
            root.parentTree = value;
        } else if (key == "ParentTreeNextKey") {
            if (value.isInt()) root.parentTreeNextKey = value.asInt();
        } else if (key == "RoleMap") {
            if (value.isDict()) root.roleMap = value;
        } else if (key == "ClassMap") {
            if (value.isDict()) root.classMap = value;
        } else if (key == "Namespaces") {
            if (value.isArray()) root.namespaces = value;
        } else if (key == "AF") {
            root.af = value;
        } else if (key == "PronunciationLexicon") {
            root.pronunciationLexicon = value;
        } else if (key != "Type" && key != "K") {
            root.extras.set(key, value);
        }
    }
    root.raw = dict;
    return root;
}

std::optional<StructOutline> readStructure(Document& document) {
    if (!document.catalog.structTreeRoot) return std::nullopt;
    StructTreeRoot root;
    try {
        Object dict = document.resolveRef(*document.catalog.structTreeRoot);
        // A role map given by reference is read here, so that typing keeps it.
        if (dict.isDict() && dict.get("RoleMap").isRef()) {
            // The change is made on a copy of the dictionary. If resolving the role map throws,
            // the catch below gives up the whole outline, not just the roles.
            Dict withRoles = dict.asDict();
            withRoles.set("RoleMap", document.resolve(dict.get("RoleMap")));
            dict = Object::dict(std::move(withRoles));
        }
        root = typeStructTreeRoot(dict);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (root.kids.empty()) return std::nullopt;
    return OutlineReader(document, root).read(root.kids);
}

}  // namespace qor::pdf
