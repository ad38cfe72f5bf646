/*
 * Turns WordprocessingML property elements into the model's records, together with the number and
 * length parsing they rely on. Each record parser makes one pass over the child elements: names it
 * knows fill fields, and the others go through the NodeKeeper into the record's extras in document
 * order. A missing or unreadable number leaves its field empty and the pass goes on, so one bad
 * attribute does not cost the rest of the record.
 */
#include "ooxml/docx_properties.h"
#include "ooxml/ooxml_text.h"
#include "ooxml/opc_parts.h"

#include <charconv>
#include <cmath>

namespace qor::ooxml::docx {

namespace {

using fw::xml::Node;

// An absent attribute and an unparseable one both give an empty result, so callers cannot tell the
// two apart.
std::optional<double> twipsAttr(const Node& el, std::string_view name) {
    auto value = el.attr(name);
    return value ? parseTwips(*value) : std::nullopt;
}

// Any name but w:headerReference selects the footer list, so the caller must first check that the
// name is one of the two.
std::vector<HeaderFooterRef>& referencesFor(SectionProps& props, std::string_view name) {
    return name == "w:headerReference" ? props.headerReferences : props.footerReferences;
}

}  // namespace

// Accepts text only when the number fills all of it apart from outer spaces, so "12pt" and "" give
// nothing.
std::optional<double> parseNumber(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // from_chars does not take a leading plus, so it is dropped first: "+5" reads as 5.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use and also reads "inf" and "nan", hence
    // the checks on the end position and on finiteness.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Goes through double, so "3.0" gives 3 while "2.5" gives nothing. The 9.0e15 limit lies just
// below 2^53, where doubles still hold every integer exactly, and it keeps the cast inside the
// int64 range.
std::optional<std::int64_t> parseInteger(std::string_view text) {
    auto number = parseNumber(text);
    if (!number || std::trunc(*number) != *number || std::fabs(*number) > 9.0e15) return std::nullopt;
    return static_cast<std::int64_t>(*number);
}

// Factors are twips per unit, with 1440 to the inch. "0.5in" gives 720 and "2.5cm" gives 1417.32,
// rounded to 1417. Text without a unit is taken as twips already and is not rounded.
std::optional<double> parseTwips(std::string_view text) {
    static constexpr std::pair<std::string_view, double> kUnits[] = {
        {"in", 1440}, {"pt", 20}, {"pc", 240}, {"pi", 240}, {"cm", 566.9291338582677}, {"mm", 56.69291338582677}};
    for (const auto& [unit, factor] : kUnits) {
        // The text must be longer than the unit, so a bare "in" falls through to the plain parse,
        // which rejects it.
        if (text.size() > unit.size() && text.ends_with(unit)) {
            auto number = parseNumber(text.substr(0, text.size() - unit.size()));
            return number ? std::optional<double>(std::round(*number * factor)) : std::nullopt;
        }
    }
    return parseNumber(text);
}

// Hands the attribute on as an optional, leaving it to isOn to decide what an element without
// w:val means.
bool onOff(const Node& element) { return isOn(element.attr("w:val")); }

std::optional<std::string> val(const Node& element) { return attrText(element, "w:val"); }

RunProps parseRunProps(const Node& rPr, NodeKeeper& keep) {
    RunProps props;
    for (const Node* child : rPr.children) {
        if (!child->isElement()) continue;
        std::string_view name = child->name();
        if (name == "w:b") props.bold = onOff(*child);
        else if (name == "w:i") props.italic = onOff(*child);
        else if (name == "w:strike") props.strike = onOff(*child);
        else if (name == "w:u") {
            props.underline = val(*child).value_or("single");
            props.underlineColor = attrText(*child, "w:color");
            props.underlineTheme = attrText(*child, "w:themeColor");
        } else if (name == "w:color") {
            props.color = val(*child);
            props.colorTheme = attrText(*child, "w:themeColor");
        } else if (name == "w:sz") {
            // The value stays in half-points, so 24 stands for 12 pt; without w:val the size is
            // left as it was.
            if (auto v = child->attr("w:val")) props.size = parseNumber(*v);
        } else if (name == "w:rFonts") {
            for (const auto& attr : child->attrs()) {
                std::string_view key = attr.name;
                if (key.starts_with("w:")) key.remove_prefix(2);
                props.fonts.emplace(std::string(key), std::string(attr.value));
            }
            // The first attribute present wins, even over differing later ones. An element with
            // none of the three still fills the fonts map but leaves font unset.
            for (const char* key : {"w:ascii", "w:hAnsi", "w:cs"}) {
                if (auto font = child->attr(key)) {
                    props.font = std::string(*font);
                    break;
                }
            }
        } else if (name == "w:vertAlign") props.vertAlign = val(*child);
        else if (name == "w:highlight") props.highlight = val(*child);
        else if (name == "w:rStyle") props.rStyle = val(*child);
        else props.extras.push_back(keep.keep(child));
    }
    return props;
}

ParaProps parseParaProps(const Node& pPr, NodeKeeper& keep) {
    ParaProps props;
    for (const Node* child : pPr.children) {
        if (!child->isElement()) continue;
        std::string_view name = child->name();
        if (name == "w:jc") props.align = val(*child);
        else if (name == "w:pStyle") props.pStyle = val(*child);
        else if (name == "w:ind") {
            Indent indent;
            indent.left = twipsAttr(*child, "w:left");
            // w:start and w:end are the direction-neutral names for the same indents. They are
            // consulted when w:left or w:right is absent or does not parse.
            if (!indent.left) indent.left = twipsAttr(*child, "w:start");
            indent.right = twipsAttr(*child, "w:right");
            if (!indent.right) indent.right = twipsAttr(*child, "w:end");
            indent.firstLine = twipsAttr(*child, "w:firstLine");
            indent.hanging = twipsAttr(*child, "w:hanging");
            // Stored even when no attribute could be read, so a present but empty Indent means the
            // element was there.
            props.indent = indent;
        } else if (name == "w:spacing") {
            Spacing spacing;
            spacing.before = twipsAttr(*child, "w:before");
            spacing.after = twipsAttr(*child, "w:after");
            // With lineRule "auto" this number counts 240ths of a line, not twips. A value without
            // a unit passes through unchanged, so 360 still means one and a half lines.
            spacing.line = twipsAttr(*child, "w:line");
            spacing.lineRule = attrText(*child, "w:lineRule");
            props.spacing = spacing;
        } else if (name == "w:numPr") {
            NumPr numPr;
            // A missing w:val becomes "", which parseInteger turns into an empty level rather than
            // 0. An explicit 0 is kept as 0.
            if (const Node* ilvl = fw::xml::findChild(*child, "w:ilvl"))
                numPr.ilvl = parseInteger(ilvl->attr("w:val").value_or(""));
            if (const Node* numId = fw::xml::findChild(*child, "w:numId"))
                numPr.numId = parseInteger(numId->attr("w:val").value_or(""));
            props.numPr = numPr;
        } else if (name == "w:rPr") props.rPr = parseRunProps(*child, keep);
        else props.extras.push_back(keep.keep(child));
    }
    return props;
}

// For properties read by parseParaProps this finds uninterpreted elements only: asking for w:jc
// gives null, because its value went into align. The node returned is not the caller's to free.
const fw::xml::Node* ParaProps::extra(std::string_view name) const {
    for (const Node* node : extras)
        if (node->name() == name) return node;
    return nullptr;
}

SectionProps parseSectionProps(const Node& sectPr, NodeKeeper& keep) {
    SectionProps props;
    for (const Node* child : sectPr.children) {
        if (!child->isElement()) continue;
        std::string_view name = child->name();
        if (name == "w:pgSz") {
            SectionProps::PageSize size;
            size.w = twipsAttr(*child, "w:w");
            size.h = twipsAttr(*child, "w:h");
            size.orient = attrText(*child, "w:orient");
            size.code = attrText(*child, "w:code");
            props.pageSize = size;
        } else if (name == "w:pgMar") {
            SectionProps::PageMargin margin;
            margin.top = twipsAttr(*child, "w:top");
            margin.right = twipsAttr(*child, "w:right");
            margin.bottom = twipsAttr(*child, "w:bottom");
            margin.left = twipsAttr(*child, "w:left");
            margin.header = twipsAttr(*child, "w:header");
            margin.footer = twipsAttr(*child, "w:footer");
            margin.gutter = twipsAttr(*child, "w:gutter");
            props.pageMargin = margin;
        } else if (name == "w:type") props.type = val(*child);
        else if (name == "w:headerReference" || name == "w:footerReference") {
            // A reference without r:id is still recorded, with an empty rId, so code that resolves
            // it must allow for that.
            HeaderFooterRef ref;
            ref.type = std::string(child->attr("w:type").value_or("default"));
            ref.rId = std::string(child->attr("r:id").value_or(""));
            referencesFor(props, name).push_back(std::move(ref));
        } else if (name == "w:titlePg") props.titlePg = onOff(*child);
        else props.extras.push_back(keep.keep(child));
    }
    return props;
}

SdtProps parseSdtProps(const Node& sdtPr, NodeKeeper& keep) {
    // Both checkbox spellings share one label. Names are compared whole, so
    // w15:repeatingSectionItem does not match the w15:repeatingSection entry.
    static constexpr std::pair<std::string_view, std::string_view> kKinds[] = {
        {"w:text", "text"}, {"w:richText", "richText"}, {"w:dropDownList", "dropDownList"},
        {"w:comboBox", "comboBox"}, {"w:date", "date"}, {"w14:checkbox", "checkbox"}, {"w:checkbox", "checkbox"},
        {"w:picture", "picture"}, {"w15:repeatingSection", "repeatingSection"},
        {"w15:repeatingSectionItem", "repeatingSectionItem"}};
    SdtProps props;
    for (const Node* child : sdtPr.children) {
        if (!child->isElement()) continue;
        std::string_view name = child->name();
        if (name == "w:alias") props.alias = val(*child);
        else if (name == "w:tag") props.tag = val(*child);
        else if (name == "w:id") props.id = parseInteger(child->attr("w:val").value_or(""));
        else if (name == "w:showingPlcHdr") props.showingPlcHdr = onOff(*child);
        else {
            // Tells whether the table recognised the element. A recognised one leaves just its
            // label, plus the title for a repeating section, and is not added to extras.
            bool kind = false;
            for (const auto& [element, label] : kKinds) {
                if (name == element) {
                    props.kind = std::string(label);
                    if (label == "repeatingSection")
                        if (const Node* title = fw::xml::findChild(*child, "w15:sectionTitle"))
                            props.sectionTitle = val(*title);
                    kind = true;
                }
            }
            if (!kind) props.extras.push_back(keep.keep(child));
        }
    }
    return props;
}

}  // namespace qor::ooxml::docx
