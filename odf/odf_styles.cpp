/*
 * Reduces ODF styles to a few facts: text flags, list numbering, cell borders and table alignment,
 * or no answer. The resolver indexes style nodes at construction, and its lookups try automatic
 * styles before named ones. An automatic style that passes the strict test has its name added to
 * consumed_, so asking such a question changes the resolver's state. FormatTest stands apart: it
 * is filled through add and then walks parent chains. Both keep pointers into the parsed XML, so
 * that tree must outlive them.
 */
#include "odf/odf_styles.h"

#include <algorithm>
#include <cstdio>

#include "odf/odf_names.h"

namespace qor::odf {

namespace {

// An element outside this table is no property kind, and StyleRecord::from then marks the style as
// having extra children, which fails every plain test.
constexpr std::pair<std::string_view, PropertyKind> kPropertyElements[] = {
    {"style:paragraph-properties", PropertyKind::Paragraph},
    {"style:text-properties", PropertyKind::Text},
    {"style:table-properties", PropertyKind::Table},
    {"style:table-column-properties", PropertyKind::TableColumn},
    {"style:table-row-properties", PropertyKind::TableRow},
    {"style:table-cell-properties", PropertyKind::TableCell},
    {"style:graphic-properties", PropertyKind::Graphic},
};

std::optional<PropertyKind> propertyKindOf(const Node& element) {
    for (const auto& [name, kind] : kPropertyElements)
        if (isNamed(element, name)) return kind;
    return std::nullopt;
}

// The plain test's frame: the family, no parent, the one property kind asked
// for and nothing else, and no attribute beyond those a named style may show.
const Node* plainProperties(const StyleRecord& style, std::string_view family, PropertyKind kind, bool isNamedStyle) {
    // A parent could contribute properties that are not visible here, so a style with one is never
    // plain, whatever it sets itself.
    if (style.family != family || style.parent || style.extraChildren) return nullptr;
    for (std::size_t k = 0; k < kPropertyKinds; ++k)
        if (style.properties[k] && k != static_cast<std::size_t>(kind)) return nullptr;
    // An automatic style may have no extra attribute at all; a named one may still show its
    // display name and class, which do not affect formatting.
    for (std::string_view attr : style.extraAttrs)
        if (!isNamedStyle || (attr != "style:display-name" && attr != "style:class")) return nullptr;
    // Still null when the style lacks the wanted property element, so callers check the result
    // even after all tests pass.
    return style.props(kind);
}

// Reads one level definition. A missing or empty number format falls back to "1", bullets carry no
// format, and any other kind of level, such as an image bullet, gives no answer.
std::optional<ListNumbering> numberingOfLevel(const Node& level) {
    if (isNamed(level, "text:list-level-style-number")) {
        std::string_view format = attrOr(level, "style:num-format");
        return ListNumbering{true, format.empty() ? "1" : std::string(format)};
    }
    if (isNamed(level, "text:list-level-style-bullet")) return ListNumbering{false, {}};
    return std::nullopt;
}

// Skips text nodes, such as the indentation between tags, and returns null when there is no
// element.
const Node* firstElement(const Node& parent) {
    for (const Node* child : parent.children)
        if (child->isElement()) return child;
    return nullptr;
}

// Equal counts plus a match for each expected pair leave no room for an unexpected attribute.
// Order does not matter, but the expected names must be distinct for this to hold.
bool hasExactAttrs(const Node& element, std::initializer_list<std::pair<std::string_view, std::string_view>> expected) {
    if (element.attrs().size() != expected.size()) return false;
    for (const auto& [name, value] : expected)
        if (element.attr(name) != value) return false;
    return true;
}

// Blank text between elements is ignored. Any other non-element content yields a vector holding a
// single null pointer, so callers expecting one child must test that pointer as well as the size,
// and a caller expecting none sees a non-empty result.
std::vector<const Node*> elementChildren(const Node& parent) {
    std::vector<const Node*> out;
    for (const Node* child : parent.children) {
        if (child->isElement()) out.push_back(child);
        else if (child->value().find_first_not_of(" \t\r\n") != std::string_view::npos) return {nullptr};
    }
    return out;
}

// The list style our own writer emits: ten levels of one kind, numbered
// ("N.") or bulleted ("•"), each with the same label alignment indented by
// 0.635 cm per level. Such a style says nothing Markdown cannot, so a
// document need not keep it.
bool isCanonicalList(const Node& list, const ListNumbering& answer) {
    std::vector<const Node*> levels = elementChildren(list);
    if (levels.size() != 10) return false;
    // Ten entries rule out the single-null result, so the first level can be dereferenced. Its
    // format becomes the one that all ten levels must share.
    std::string format = answer.ordered ? std::string(attrOr(*levels[0], "style:num-format")) : std::string();
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const Node* level = levels[i];
        if (!level) return false;
        std::string number = std::to_string(i + 1);
        if (answer.ordered) {
            if (!isNamed(level, "text:list-level-style-number") ||
                !hasExactAttrs(*level, {{"text:level", number}, {"style:num-format", format}, {"style:num-suffix", "."}}))
                return false;
        } else if (!isNamed(level, "text:list-level-style-bullet") ||
                   !hasExactAttrs(*level, {{"text:level", number}, {"text:bullet-char", "\u2022"}})) {
            return false;
        }
        std::vector<const Node*> props = elementChildren(*level);
        if (props.size() != 1 || !props[0] || !isNamed(props[0], "style:list-level-properties") ||
            !hasExactAttrs(*props[0], {{"text:list-level-position-and-space-mode", "label-alignment"}}))
            return false;
        std::vector<const Node*> alignment = elementChildren(*props[0]);
        char position[16];
        // The indent is compared as text, so the spelling must match too: level 1 gives "1.27cm",
        // level 2 "1.905cm", level 3 "2.54cm" and level 10 "6.985cm". %g drops trailing zeros, so
        // "1.270cm" would not match.
        std::snprintf(position, sizeof position, "%gcm", 1.27 + 0.635 * static_cast<double>(i));
        if (alignment.size() != 1 || !alignment[0] || !isNamed(alignment[0], "style:list-level-label-alignment") ||
            !elementChildren(*alignment[0]).empty() ||
            !hasExactAttrs(*alignment[0], {{"text:label-followed-by", "listtab"},
                                           {"text:list-tab-stop-position", position},
                                           {"fo:text-indent", "-0.635cm"},
                                           {"fo:margin-left", position}}))
            return false;
    }
    return true;
}

// Line-through attributes count here as well as weight and posture. Only the name is looked at, so
// even a value of "normal" or "none" counts as set.
bool isTextWeightOrPosture(std::string_view name) {
    return name == "fo:font-weight" || name == "fo:font-style" || name == "style:font-weight-asian" ||
           name == "style:font-weight-complex" || name == "style:font-style-asian" ||
           name == "style:font-style-complex" || name == "style:text-line-through-style" ||
           name == "style:text-line-through-type";
}

}  // namespace

// Splits a style into what the tests understand and what they do not: unknown attributes are
// listed by name, while unknown child elements only raise a flag.
StyleRecord StyleRecord::from(const Node& style) {
    StyleRecord record;
    record.name = attrOr(style, "style:name");
    record.family = attrOr(style, "style:family");
    record.parent = attrOf(style, "style:parent-style-name");
    for (const auto& attr : style.attrs())
        if (attr.name != "style:name" && attr.name != "style:family" && attr.name != "style:parent-style-name")
            record.extraAttrs.push_back(attr.name);
    for (const Node* child : style.children) {
        if (!child->isElement()) continue;
        auto kind = propertyKindOf(*child);
        if (!kind) {
            record.extraChildren = true;
            continue;
        }
        // If a property element occurs twice, the later one is kept.
        record.properties[static_cast<std::size_t>(*kind)] = child;
        // Elements nested inside a property element, such as tab stops, hold formatting that its
        // attributes do not show, so they also disqualify the style from being plain.
        for (const Node* grandchild : child->children)
            if (grandchild->isElement()) record.extraChildren = true;
    }
    return record;
}

StyleResolver::StyleResolver(const std::vector<const Node*>& automaticStyles, const std::vector<const Node*>& fontFaces,
                             const std::vector<const Node*>& namedStyles, bool semantic)
    : semantic_(semantic) {
    for (const Node* child : automaticStyles) {
        if (isNamed(child, "style:style")) {
            StyleRecord record = StyleRecord::from(*child);
            // A later automatic style replaces an earlier one of the same name, whatever its
            // family; the family is tested only when a question is asked.
            automatic_.insert_or_assign(std::string(record.name), record);
        } else if (isNamed(child, "text:list-style")) {
            automaticLists_.insert_or_assign(std::string(attrOr(*child, "style:name")), child);
        }
    }
    // A font face without a name cannot be referred to, so it is left out.
    for (const Node* face : fontFaces)
        if (auto name = attrOf(*face, "style:name")) fontFaces_.emplace(std::string(*name), face);
    for (const Node* style : namedStyles) {
        if (isNamed(style, "style:style"))
            named_.emplace(std::string(attrOr(*style, "style:name")), StyleRecord::from(*style));
        else if (isNamed(style, "text:list-style"))
            namedLists_.emplace(std::string(attrOr(*style, "style:name")), style);
    }
}

const StyleRecord* StyleResolver::automatic(std::string_view name) const {
    auto it = automatic_.find(name);
    return it == automatic_.end() ? nullptr : &it->second;
}

// Returns all stored matches, because one name may serve several families; the plain tests then
// pick the one whose family fits. The pointers refer to records inside named_.
std::vector<const StyleRecord*> StyleResolver::named(std::string_view name) const {
    std::vector<const StyleRecord*> out;
    auto [first, last] = named_.equal_range(name);
    for (auto it = first; it != last; ++it) out.push_back(&it->second);
    return out;
}

// Either a fixed pitch or the "modern" generic family is enough. A font that is not declared
// counts as proportional.
bool StyleResolver::isMonospaceFont(std::string_view fontName) const {
    auto it = fontFaces_.find(fontName);
    if (it == fontFaces_.end()) return false;
    return attrOf(*it->second, "style:font-pitch") == "fixed" ||
           attrOf(*it->second, "style:font-family-generic") == "modern";
}

// Succeeds only if the flags express everything the style says. Bold with italic gives two flags,
// but bold with a colour gives no answer, and so does an explicit weight of "normal", since each
// attribute must match one of the four cases.
std::optional<TextFlags> StyleResolver::plainTextFlags(const StyleRecord& style, bool isNamedStyle) const {
    const Node* props = plainProperties(style, "text", PropertyKind::Text, isNamedStyle);
    if (!props) return std::nullopt;
    TextFlags flags;
    for (const auto& attr : props->attrs()) {
        if (attr.name == "fo:font-weight" && attr.value == "bold") flags.bold = true;
        else if (attr.name == "fo:font-style" && attr.value == "italic") flags.italic = true;
        else if (attr.name == "style:text-line-through-style" && !attr.value.empty() && attr.value != "none")
            flags.strike = true;
        else if (attr.name == "style:font-name" && isMonospaceFont(attr.value)) flags.monospace = true;
        else return std::nullopt;
    }
    if (!flags.bold && !flags.italic && !flags.strike && !flags.monospace) return std::nullopt;
    return flags;
}

// The lenient reading, used when semantic_ is set and no plain style matched: it follows parents
// and ignores attributes it does not know, so bold with a colour still yields bold. It does not
// mark the style as consumed, as the flags may not cover all of it.
std::optional<TextFlags> StyleResolver::semanticTextFlags(std::string_view styleName) const {
    const StyleRecord* style = automatic(styleName);
    if (!style) {
        auto candidates = named(styleName);
        if (!candidates.empty()) style = candidates.front();
    }
    if (!style || style->family != "text") return std::nullopt;
    std::vector<const StyleRecord*> chain{style};
    std::set<std::string_view> seen{style->name};
    // Parents are looked up among named styles only. The walk ends at the length limit, at an
    // unknown parent or at a repeated name: with A based on B and B on A, the chain is A, B.
    while (chain.size() < kMaxStyleChain && chain.back()->parent) {
        std::string_view parent = *chain.back()->parent;
        auto candidates = named(parent);
        if (candidates.empty() || !seen.insert(parent).second) break;
        chain.push_back(candidates.front());
    }
    // Nearest first: the first style of the chain that sets a property decides it.
    auto property = [&](std::string_view name) -> std::optional<std::string_view> {
        for (const StyleRecord* link : chain)
            if (const Node* props = link->props(PropertyKind::Text))
                if (auto value = props->attr(name)) return value;
        return std::nullopt;
    };
    TextFlags flags;
    // A nearer "normal" hides a parent's "bold", because only the first value found is examined.
    if (auto weight = property("fo:font-weight")) {
        int number = 0;
        bool numeric = !weight->empty() && std::all_of(weight->begin(), weight->end(), [](char c) { return c >= '0' && c <= '9'; });
        // Fewer than six digits cannot overflow std::stoi; longer numbers leave 0 and so do not
        // count as bold. "700" is bold, "600" is not.
        if (numeric && weight->size() < 6) number = std::stoi(std::string(*weight));
        flags.bold = *weight == "bold" || number >= 700;
    }
    if (auto posture = property("fo:font-style")) flags.italic = *posture == "italic" || *posture == "oblique";
    if (auto line = property("style:text-line-through-style")) flags.strike = *line != "none";
    if (auto font = property("style:font-name")) flags.monospace = isMonospaceFont(*font);
    if (!flags.bold && !flags.italic && !flags.strike && !flags.monospace) return std::nullopt;
    return flags;
}

// An automatic style that is not plain does not end the search: named styles of the same name are
// tried next, then the semantic reading if enabled.
std::optional<TextFlags> StyleResolver::textFlags(std::string_view styleName) {
    if (const StyleRecord* style = automatic(styleName)) {
        if (auto flags = plainTextFlags(*style, false)) {
            flags->source = StyleSource::Auto;
            consumed_.emplace(styleName);
            return flags;
        }
    }
    for (const StyleRecord* style : named(styleName))
        if (auto flags = plainTextFlags(*style, true)) return flags;
    if (semantic_) return semanticTextFlags(styleName);
    return std::nullopt;
}

// The first level element alone decides the kind of list. An automatic list in the canonical form
// is consumed; any other recognised one still answers but is marked Kept, because its layout holds
// more than the answer does. If its first level is of no known kind, the named lists are tried.
std::optional<ListNumbering> StyleResolver::listNumbering(std::string_view listStyleName) {
    if (auto it = automaticLists_.find(listStyleName); it != automaticLists_.end()) {
        const Node* level = firstElement(*it->second);
        if (auto answer = level ? numberingOfLevel(*level) : std::nullopt) {
            if (isCanonicalList(*it->second, *answer)) {
                answer->source = StyleSource::Auto;
                consumed_.emplace(listStyleName);
            } else {
                answer->source = StyleSource::Kept;
            }
            return answer;
        }
    }
    auto [first, last] = namedLists_.equal_range(listStyleName);
    for (auto it = first; it != last; ++it) {
        const Node* level = firstElement(*it->second);
        if (auto answer = level ? numberingOfLevel(*level) : std::nullopt) return answer;
    }
    return std::nullopt;
}

// Unlike listNumbering, this finds the level by its number, and an automatic list hides a named
// one even when it lacks that level. Levels are compared as decimal text, so 3 matches "3" but not
// "03". Nothing is consumed.
std::optional<ListNumbering> StyleResolver::listLevel(std::string_view listStyleName, std::int64_t level) const {
    const Node* list = nullptr;
    if (auto it = automaticLists_.find(listStyleName); it != automaticLists_.end()) list = it->second;
    else if (auto named = namedLists_.find(listStyleName); named != namedLists_.end()) list = named->second;
    if (!list) return std::nullopt;
    const std::string number = std::to_string(level);
    for (const Node* child : list->children)
        if (child->isElement() && attrOf(*child, "text:level") == number) return numberingOfLevel(*child);
    return std::nullopt;
}

// A cell counts as bordered when it sets fo:border to something other than "none" and at most
// fo:padding besides. Padding alone is not a border, and a single-side attribute such as
// fo:border-top refuses the style.
std::optional<StyleSource> StyleResolver::cellBorders(std::string_view cellStyleName) {
    auto bordered = [](const Node* props) {
        if (!props) return false;
        bool border = false;
        for (const auto& attr : props->attrs()) {
            if (attr.name == "fo:border") border = attr.value != "none";
            else if (attr.name != "fo:padding") return false;
        }
        return border;
    };
    if (const StyleRecord* style = automatic(cellStyleName)) {
        if (bordered(plainProperties(*style, "table-cell", PropertyKind::TableCell, false))) {
            consumed_.emplace(cellStyleName);
            return StyleSource::Auto;
        }
    }
    for (const StyleRecord* style : named(cellStyleName))
        if (bordered(plainProperties(*style, "table-cell", PropertyKind::TableCell, true))) return StyleSource::Named;
    return std::nullopt;
}

// Alignment to the margins must be the only table property; a width beside it, for example, gives
// no answer.
std::optional<StyleSource> StyleResolver::tableAlign(std::string_view tableStyleName) {
    auto margins = [](const Node* props) {
        return props && props->attrs().size() == 1 && props->attr("table:align") == "margins";
    };
    if (const StyleRecord* style = automatic(tableStyleName)) {
        if (margins(plainProperties(*style, "table", PropertyKind::Table, false))) {
            consumed_.emplace(tableStyleName);
            return StyleSource::Auto;
        }
    }
    for (const StyleRecord* style : named(tableStyleName))
        if (margins(plainProperties(*style, "table", PropertyKind::Table, true))) return StyleSource::Named;
    return std::nullopt;
}

void FormatTest::add(const Node& style) { styles_.emplace(std::string(attrOr(style, "style:name")), &style); }

// True when neither the style nor an ancestor sets weight, posture or line-through. An unknown
// starting name fails, whereas an unknown parent merely ends the chain and passes.
bool FormatTest::passes(std::string_view styleName) const {
    std::set<std::string_view> seen;
    std::optional<std::string_view> name = styleName;
    if (styles_.find(styleName) == styles_.end()) return false;
    // The set of visited names stops a circular parent chain, which passes if no style in it
    // failed.
    while (name && seen.insert(*name).second) {
        auto it = styles_.find(*name);
        if (it == styles_.end()) return true;
        if (const Node* props = childNamed(*it->second, "style:text-properties"))
            for (const auto& attr : props->attrs())
                if (isTextWeightOrPosture(attr.name)) return false;
        name = attrOf(*it->second, "style:parent-style-name");
    }
    return true;
}

}  // namespace qor::odf
