/*
 * Turns the roots of the styles, numbering and settings parts into records, then answers questions
 * about a finished model through StyleIndex. The parsers walk the children once, fill fields from
 * the elements they know and keep copies of many of the others as extras. StyleIndex is built
 * after them and holds pointers into the model's styles, so the model must outlive it and its
 * style list must not change meanwhile. Theme fonts are looked up only on first request.
 */
#include "ooxml/docx_styles.h"

#include <set>

#include "core/text.h"
#include "fw/utf8.h"
#include "ooxml/docx_properties.h"
#include "ooxml/ooxml_errors.h"
#include "ooxml/ooxml_text.h"

namespace qor::ooxml::docx {

namespace {

using fw::xml::Node;

// `kind` appears both in the message and in the code, as in "docx/styles-bad-root".
void expectRoot(const Node& root, std::string_view expected, const char* kind) {
    if (root.name() == expected) return;
    throw ParseError("docx " + std::string(kind) + ": expected <" + std::string(expected) + ">, got <" +
                         std::string(root.name()) + ">",
                     "docx/" + std::string(kind) + "-bad-root");
}

// A missing w:val becomes empty text, which parses to none, so callers cannot tell it from an
// unreadable number.
std::optional<std::int64_t> intVal(const Node& el) { return parseInteger(el.attr("w:val").value_or("")); }

// If a child element is repeated, the later one overwrites the field. Table properties are not
// parsed but kept as a copied element, and unknown children go to the extras in document order.
Style parseStyle(const Node& el, NodeKeeper& keep) {
    Style style;
    if (auto type = el.attr("w:type")) style.type = std::string(*type);
    style.styleId = attrText(el, "w:styleId");
    style.isDefault = el.attr("w:default") == "1";
    for (const Node* child : el.children) {
        if (!child->isElement()) continue;
        std::string_view name = child->name();
        if (name == "w:name") style.name = val(*child);
        else if (name == "w:basedOn") style.basedOn = val(*child);
        else if (name == "w:next") style.next = val(*child);
        else if (name == "w:rPr") style.rPr = parseRunProps(*child, keep);
        else if (name == "w:pPr") style.pPr = parseParaProps(*child, keep);
        else if (name == "w:tblPr") style.tblPr = keep.keep(child);
        else style.extras.push_back(keep.keep(child));
    }
    return style;
}

NumberingLevel parseLevel(const Node& el, NodeKeeper& keep) {
    NumberingLevel level;
    // May stay empty when the attribute is missing or unreadable; StyleIndex then goes by the
    // level's position.
    level.ilvl = parseInteger(el.attr("w:ilvl").value_or(""));
    for (const Node* child : el.children) {
        if (!child->isElement()) continue;
        std::string_view name = child->name();
        if (name == "w:start") level.start = intVal(*child);
        else if (name == "w:numFmt") level.numFmt = val(*child);
        else if (name == "w:lvlText") level.lvlText = val(*child);
        else if (name == "w:lvlJc") level.lvlJc = val(*child);
        else if (name == "w:pPr") level.pPr = parseParaProps(*child, keep);
        else if (name == "w:rPr") level.rPr = parseRunProps(*child, keep);
        else level.extras.push_back(keep.keep(child));
    }
    return level;
}

// The name is lowered first, so case does not matter. In "/word/theme/theme1.xml" the prefix takes
// 17 characters and ".xml" the last 4, leaving "1" to be checked as a digit; a name with nothing
// between them passes as well.
bool isThemePart(std::string_view name) {
    std::string lower = lowerAscii(name);
    constexpr std::string_view prefix = "/word/theme/theme";
    if (!lower.starts_with(prefix) || !lower.ends_with(".xml") || lower.size() < prefix.size() + 4) return false;
    for (std::size_t i = prefix.size(); i + 4 < lower.size(); ++i)
        if (lower[i] < '0' || lower[i] > '9') return false;
    return true;
}

// The typeface of the first a:latin after the start tag of `fontElement`.
std::optional<std::string> latinTypeface(std::string_view theme, std::string_view fontElement) {
    // Works by text search instead of an XML parse, since a single attribute is wanted.
    auto start = theme.find("<" + std::string(fontElement));
    if (start == std::string_view::npos) return std::nullopt;
    auto latin = theme.find("<a:latin", start);
    if (latin == std::string_view::npos) return std::nullopt;
    auto end = theme.find('>', latin);
    // Cutting the text at the closing bracket keeps the search below from finding a typeface
    // attribute of a later element.
    std::string_view tag = theme.substr(latin, end == std::string_view::npos ? std::string_view::npos : end - latin);
    auto attr = tag.find("typeface=");
    if (attr == std::string_view::npos || attr + 9 >= tag.size()) return std::nullopt;
    // "typeface=" is 9 characters long, so the quote stands at attr + 9 and the value starts at
    // attr + 10. The closing quote must be the same character, which admits both single and double
    // quotes.
    char quote = tag[attr + 9];
    auto close = tag.find(quote, attr + 10);
    if (close == std::string_view::npos) return std::nullopt;
    // The value comes from raw XML, so a font name holding an ampersand is still escaped at this
    // point.
    return fw::xml::decodeEntities(tag.substr(attr + 10, close - attr - 10));
}

}  // namespace

Styles parseStyles(const Node& root, NodeKeeper& keep) {
    expectRoot(root, "w:styles", "styles");
    Styles styles;
    for (const Node* child : root.children) {
        if (!child->isElement()) continue;
        if (child->name() == "w:style") {
            styles.styles.push_back(parseStyle(*child, keep));
        } else if (child->name() == "w:docDefaults") {
            // The defaults lie two levels down, and each step may be missing; the default then
            // stays unset.
            if (const Node* rDefault = fw::xml::findChild(*child, "w:rPrDefault"))
                if (const Node* rPr = fw::xml::findChild(*rDefault, "w:rPr")) styles.defaultRPr = parseRunProps(*rPr, keep);
            if (const Node* pDefault = fw::xml::findChild(*child, "w:pPrDefault"))
                if (const Node* pPr = fw::xml::findChild(*pDefault, "w:pPr")) styles.defaultPPr = parseParaProps(*pPr, keep);
        } else {
            styles.extras.push_back(keep.keep(child));
        }
    }
    return styles;
}

// Numbering comes in two layers: w:abstractNum defines the levels, and w:num gives a list its id
// and points at one of those definitions. The link is stored only as an id here and is followed in
// StyleIndex, so the order of the elements does not matter.
Numbering parseNumbering(const Node& root, NodeKeeper& keep) {
    expectRoot(root, "w:numbering", "numbering");
    Numbering numbering;
    for (const Node* child : root.children) {
        if (!child->isElement()) continue;
        if (child->name() == "w:abstractNum") {
            AbstractNum abstract;
            abstract.abstractNumId = parseInteger(child->attr("w:abstractNumId").value_or(""));
            for (const Node* part : child->children) {
                if (!part->isElement()) continue;
                if (part->name() == "w:lvl") abstract.levels.push_back(parseLevel(*part, keep));
                else if (part->name() == "w:name") abstract.name = val(*part);
                else if (part->name() == "w:multiLevelType") abstract.multiLevelType = val(*part);
                else abstract.extras.push_back(keep.keep(part));
            }
            numbering.abstractNums.push_back(std::move(abstract));
        } else if (child->name() == "w:num") {
            Num num;
            num.numId = parseInteger(child->attr("w:numId").value_or(""));
            if (const Node* abstractId = fw::xml::findChild(*child, "w:abstractNumId")) num.abstractNumId = intVal(*abstractId);
            for (const Node* override_ : fw::xml::findAll(*child, "w:lvlOverride")) {
                auto ilvl = parseInteger(override_->attr("w:ilvl").value_or(""));
                const Node* start = fw::xml::findChild(*override_, "w:startOverride");
                // An override without a readable level is dropped, as there is nothing to apply it
                // to. One without w:startOverride is recorded with no start value.
                if (ilvl) num.lvlOverrides.emplace_back(*ilvl, start ? intVal(*start) : std::nullopt);
            }
            numbering.nums.push_back(std::move(num));
        }
    }
    return numbering;
}

Settings parseSettings(const Node& root, NodeKeeper& keep) {
    expectRoot(root, "w:settings", "settings");
    Settings settings;
    for (const Node* child : root.children) {
        if (!child->isElement()) continue;
        std::string_view name = child->name();
        // w:trackRevisions and w:trackChanges below set the same flag, so the later of the two
        // decides.
        if (name == "w:defaultTabStop") settings.defaultTabStop = intVal(*child);
        else if (name == "w:evenAndOddHeaders") settings.evenAndOddHeaders = onOff(*child);
        else if (name == "w:updateFields") settings.updateFields = onOff(*child);
        else if (name == "w:trackRevisions" || name == "w:trackChanges") settings.trackChanges = onOff(*child);
        else if (name == "w:zoom") {
            settings.zoomVal = attrText(*child, "w:val");
            settings.zoomPercent = attrText(*child, "w:percent");
        } else settings.extras.push_back(keep.keep(child));
    }
    return settings;
}

StyleIndex::StyleIndex(const DocxModel& model) : model_(model) {
    if (model.styles) {
        for (const Style& style : model.styles->styles) {
            // Names are indexed for styles of every type, trimmed and in lower case: " Heading 1"
            // is stored as "heading 1".
            if (style.styleId && style.name)
                names_[*style.styleId] = lowerAscii(core::trimWhite(*style.name));
            if (!style.styleId) continue;
            if (style.type == "paragraph") {
                // With a repeated style id the last style wins here, whereas the first one marked
                // as default stays the default.
                paragraphStyles_[*style.styleId] = &style;
                if (style.isDefault && !defaultParagraphStyle_) defaultParagraphStyle_ = &style;
            } else if (style.type == "character") {
                characterStyles_[*style.styleId] = &style;
            }
        }
        if (model.styles->defaultRPr) defaultRPr_ = &*model.styles->defaultRPr;
    }
    // Without numbering the list table stays empty, and listKind answers every id with its empty
    // result.
    if (!model.numbering) return;
    std::map<std::int64_t, const AbstractNum*> abstracts;
    for (const AbstractNum& abstract : model.numbering->abstractNums)
        if (abstract.abstractNumId) abstracts.emplace(*abstract.abstractNumId, &abstract);
    for (const Num& num : model.numbering->nums) {
        if (!num.numId) continue;
        // The entry is made before the definition is looked up, so a list whose definition is
        // missing still counts as known, only without levels.
        auto& levels = listLevels_[std::to_string(*num.numId)];
        auto abstract = num.abstractNumId ? abstracts.find(*num.abstractNumId) : abstracts.end();
        if (abstract == abstracts.end()) continue;
        std::int64_t position = 0;
        for (const NumberingLevel& level : abstract->second->levels) {
            // The position advances for every level, with or without its own number: if the second
            // level lacks w:ilvl, it becomes level 1.
            std::int64_t ilvl = level.ilvl.value_or(position);
            ++position;
            // True means numbered. A level without a format is unequal to both words and so counts
            // as numbered.
            levels[ilvl] = level.numFmt != "bullet" && level.numFmt != "none";
        }
    }
}

// The result points into the index and is the trimmed, lower-case name; null means an unknown id
// or a style without a name.
const std::string* StyleIndex::styleName(std::string_view styleId) const {
    auto it = names_.find(styleId);
    return it == names_.end() ? nullptr : &it->second;
}

// Goes from a style to the one it is based on, until `visit` returns true, a style has no base or
// the base is not in the map. `seen` ends loops: if A is based on B and B on A, each is visited
// once.
void StyleIndex::walkChain(const StyleMap& styles, std::string_view startId,
                           const std::function<bool(const Style&)>& visit) const {
    std::set<const Style*> seen;
    auto it = styles.find(startId);
    while (it != styles.end() && seen.insert(it->second).second) {
        if (visit(*it->second) || !it->second->basedOn) return;
        it = styles.find(*it->second->basedOn);
    }
}

void StyleIndex::walkParagraphChain(const std::optional<std::string>& pStyle,
                                    const std::function<bool(const Style&)>& visit) const {
    // An unknown style id is treated like a missing one and falls back to the default style. That
    // style's id can be dereferenced because the constructor skips styles without one.
    if (pStyle && paragraphStyles_.count(*pStyle)) walkChain(paragraphStyles_, *pStyle, visit);
    else if (defaultParagraphStyle_) walkChain(paragraphStyles_, *defaultParagraphStyle_->styleId, visit);
}

StyleIndex::ListKind StyleIndex::listKind(std::string_view numId, std::int64_t level) const {
    auto it = listLevels_.find(numId);
    if (it == listLevels_.end()) return {};
    auto entry = it->second.find(level);
    // A level the list does not define takes the kind of level 0: asked for level 3 of a list with
    // only level 0, the answer is that of level 0. If that is missing too, the list is known but
    // not numbered.
    if (entry == it->second.end()) entry = it->second.find(0);
    return {entry != it->second.end() && entry->second, true};
}

void StyleIndex::loadThemeFonts() const {
    // Set before the search, so a package without a theme is scanned only once. This fills cached
    // members from a const method without a lock, so first use must not happen on two threads at
    // once.
    themeLoaded_ = true;
    for (const auto& [name, bytes] : model_.package->parts) {
        if (!isThemePart(name)) continue;
        std::string theme = fw::utf8::fromBytes(bytes);
        majorFont_ = latinTypeface(theme, "a:majorFont");
        minorFont_ = latinTypeface(theme, "a:minorFont");
        // Only the first theme part in the package's order is used, even if it yields no typeface.
        return;
    }
}

std::optional<std::string> StyleIndex::themeFont(std::string_view reference) const {
    if (!themeLoaded_) loadThemeFonts();
    // "majorHAnsi" gives the heading font; any reference that does not start with "major" gives
    // the minor one.
    return reference.starts_with("major") ? majorFont_ : minorFont_;
}

}  // namespace qor::ooxml::docx
