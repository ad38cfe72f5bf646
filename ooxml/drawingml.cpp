/*
 * Turns parsed DrawingML nodes into small value structs and finds the package bytes behind a
 * picture. Shapes, blips and graphic frames are found through findDescendant, by local name and to
 * a fixed depth, while paragraphs, runs and tables are matched by their full "a:" names. A picture
 * takes two steps: blipRefs gives the relationship ids, and resolveImage takes the relationship
 * looked up by the caller and checks it through internalTarget. No state is shared, and missing
 * markup gives empty or default values instead of an error. A GraphicContent's table points into
 * the tree, so the tree must outlive it.
 */
#include "ooxml/drawingml.h"

#include <algorithm>

#include "ooxml/ooxml_shared.h"
#include "ooxml/opc_parts.h"

namespace qor::ooxml::drawingml {

namespace {

using fw::xml::Node;

// Word and PowerPoint offer nine outline levels (0 to 8); a hostile `lvl`
// is clamped to them.
constexpr std::int64_t kMaxTextLevel = 8;

// Anything but one or two digits reads as level 0, so "-1" and "100" both give 0, while "12"
// passes the test and is clamped to 8. The test also keeps std::stoll from throwing on text that
// is no number or is out of range.
std::int64_t levelOf(std::optional<std::string_view> value) {
    if (!value || value->empty() || value->size() > 2 ||
        value->find_first_not_of("0123456789") != std::string_view::npos)
        return 0;
    return std::min<std::int64_t>(std::stoll(std::string(*value)), kMaxTextLevel);
}

// A run property that is on ("1", "true"); absent is off.
bool flagOn(const Node* properties, std::string_view name) {
    if (!properties) return false;
    auto value = properties->attr(name);
    return value && isOn(value);
}

// Without properties both flags are off and the link stays unset. An empty `r:id` counts as no
// link, so a linkRef that is set is not empty.
void readRunProperties(const Node* properties, TextRun& run) {
    run.bold = flagOn(properties, "b");
    run.italic = flagOn(properties, "i");
    if (!properties) return;
    if (const Node* link = fw::xml::findChild(*properties, "a:hlinkClick"))
        if (auto id = link->attr("r:id"); id && !id->empty()) run.linkRef = std::string(*id);
}

// Walks the direct children only, so the runs keep document order and an element of another name
// adds nothing. Without an "a:pPr" the level stays 0.
TextParagraph readParagraph(const Node& paragraph) {
    TextParagraph out;
    for (const Node* child : paragraph.children) {
        if (!child->isElement()) continue;
        std::string_view name = child->name();
        if (name == "a:pPr") {
            out.level = levelOf(child->attr("lvl"));
        } else if (name == "a:r" || name == "a:fld") {
            TextRun run;
            if (name == "a:fld") {
                run.kind = TextRun::Kind::Field;
                if (auto type = child->attr("type")) run.fieldType = std::string(*type);
            }
            if (const Node* text = fw::xml::findChild(*child, "a:t")) run.text = fw::xml::textContent(*text);
            readRunProperties(fw::xml::findChild(*child, "a:rPr"), run);
            out.runs.push_back(std::move(run));
        } else if (name == "a:br") {
            out.runs.push_back({.kind = TextRun::Kind::Break});
        } else if (localName(name) == "oMath" || localName(name) == "oMathPara" || name == "a14:m") {
            // Only the place of the equation is kept: its content is not walked and the run's text
            // stays empty.
            out.runs.push_back({.kind = TextRun::Kind::Equation});
        }
    }
    return out;
}

}  // namespace

std::string_view localName(std::string_view name) {
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Searches depth first, so a match inside an earlier child wins over a later child that matches
// directly. `element` itself is not tested; a depth of 1 looks at its children alone.
const Node* findDescendant(const Node& element, std::string_view local, int depth) {
    for (const Node* child : element.children) {
        if (!child->isElement()) continue;
        if (localName(child->name()) == local) return child;
        if (depth > 1)
            if (const Node* found = findDescendant(*child, local, depth - 1)) return found;
    }
    return nullptr;
}

ShapeIdentity shapeIdentity(const Node& shape) {
    ShapeIdentity identity;
    // Two levels reach shape, "nv…Pr", "cNvPr". Going deeper could pick up the identity of a shape
    // nested in a group.
    if (const Node* props = findDescendant(shape, "cNvPr", 2)) {
        identity.id = props->attr("id").value_or("");
        identity.name = props->attr("name").value_or("");
        identity.description = props->attr("descr").value_or("");
        identity.title = props->attr("title").value_or("");
    }
    return identity;
}

BlipRefs blipRefs(const Node& picture) {
    BlipRefs refs;
    // Two levels cover picture, "blipFill", "blip". Both references may be set at once; an empty
    // id counts as absent.
    if (const Node* blip = findDescendant(picture, "blip", 2)) {
        if (auto id = blip->attr("r:embed"); id && !id->empty()) refs.embed = std::string(*id);
        if (auto id = blip->attr("r:link"); id && !id->empty()) refs.link = std::string(*id);
    }
    return refs;
}

GraphicContent graphicContent(const Node& frame) {
    GraphicContent content;
    const Node* data = findDescendant(frame, "graphicData", 2);
    if (!data) return content;
    // A table is told by its element, whatever the `uri` says. A chart needs both the chart `uri`
    // and a chart element; with either one missing the kind stays Other.
    if (const Node* table = fw::xml::findChild(*data, "a:tbl")) {
        content.kind = GraphicContent::Kind::Table;
        content.table = table;
    } else if (data->attr("uri") == CHART_NS) {
        if (const Node* chart = findDescendant(*data, "chart", 1)) {
            content.kind = GraphicContent::Kind::Chart;
            content.chartRef = chart->attr("r:id").value_or("");
        }
    }
    return content;
}

std::string TextParagraph::text() const {
    std::string out;
    for (const TextRun& run : runs) {
        if (run.kind == TextRun::Kind::Break) out += ' ';
        else out += run.text;
    }
    return out;
}

TextBody readTextBody(const Node& txBody) {
    TextBody body;
    for (const Node* child : txBody.children)
        if (child->isElement() && child->name() == "a:p") body.paragraphs.push_back(readParagraph(*child));
    return body;
}

std::optional<std::string> internalTarget(const Package& package, const std::string& owner, const Relationship& rel) {
    // The climb is tested on the target as written, before resolveTarget turns it into a part
    // name.
    if (rel.external() || climbsOutOfPackage(owner, rel.target)) return std::nullopt;
    std::string target = resolveTarget(owner, rel.target);
    if (!package.part(target)) return std::nullopt;
    return target;
}

std::optional<ImageData> resolveImage(const std::shared_ptr<const Package>& package, const std::string& owner,
                                      const Relationship* rel) {
    if (!rel || !hasRelType(rel->type, "image")) return std::nullopt;
    std::optional<std::string> target = internalTarget(*package, owner, *rel);
    if (!target) return std::nullopt;
    // Not null, as internalTarget returns only names the package has a part for. The sniffing
    // below relies on that, since value_or evaluates its argument even when the package declares a
    // type. The fields are initialized in order, so `*target` is read for the type before it is
    // moved into partName.
    const Bytes* data = package->part(*target);
    // The bytes stay in the package, which the pointer keeps alive.
    return ImageData{.bytes = std::shared_ptr<const Bytes>(package, data),
                     .contentType = package->contentTypes.lookup(*target).value_or(sniffImageType(*data)),
                     .partName = std::move(*target)};
}

}  // namespace qor::ooxml::drawingml
