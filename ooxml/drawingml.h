// DrawingML as the slide and spreadsheet drawing readers share it: who a
// shape is (its non-visual properties), what a picture's blip points at,
// what a graphic frame holds, text bodies with their paragraphs and runs,
// and a picture's bytes found through its relationship.
//
// Shapes are matched by local name, since their wrapper prefix depends on
// the host ("p:pic" on a slide, "xdr:pic" in a sheet drawing); DrawingML
// itself always reads as "a:" (ooxml_namespaces.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fw/xml.h"
#include "ooxml/opc_package.h"

namespace qor::ooxml::drawingml {

inline constexpr std::string_view CHART_NS = "http://schemas.openxmlformats.org/drawingml/2006/chart";
inline constexpr std::string_view TABLE_NS = "http://schemas.openxmlformats.org/drawingml/2006/table";

// "p:pic" gives "pic".
std::string_view localName(std::string_view name);
// The first element of that local name at most `depth` levels below.
const fw::xml::Node* findDescendant(const fw::xml::Node& element, std::string_view local, int depth);

// The non-visual properties ("cNvPr" inside the shape's "nv…Pr").
struct ShapeIdentity {
    std::string id;
    std::string name;
    std::string description;  // `descr`
    std::string title;
};
ShapeIdentity shapeIdentity(const fw::xml::Node& shape);

// A picture's "a:blip": embedded (`r:embed`) or linked (`r:link`).
struct BlipRefs {
    std::optional<std::string> embed;
    std::optional<std::string> link;
};
BlipRefs blipRefs(const fw::xml::Node& picture);

// What a graphic frame's "a:graphicData" holds.
struct GraphicContent {
    enum class Kind { Table, Chart, Other };
    Kind kind = Kind::Other;
    const fw::xml::Node* table = nullptr;  // the "a:tbl"
    std::string chartRef;                  // the "c:chart" `r:id`
};
GraphicContent graphicContent(const fw::xml::Node& frame);

// Text bodies ("p:txBody", "a:txBody", "xdr:txBody").
struct TextRun {
    enum class Kind { Text, Break, Field, Equation };
    Kind kind = Kind::Text;
    std::string text;  // Text, Field: the "a:t"
    bool bold = false;
    bool italic = false;
    std::optional<std::string> linkRef;  // "a:hlinkClick" `r:id`
    std::optional<std::string> fieldType;
};
struct TextParagraph {
    std::int64_t level = 0;  // "a:pPr" `lvl`, 0 to 8
    std::vector<TextRun> runs;

    // The runs' texts; a line break reads as one space, an equation as nothing.
    std::string text() const;
};
struct TextBody {
    std::vector<TextParagraph> paragraphs;
};
TextBody readTextBody(const fw::xml::Node& txBody);

// The package part an owner's relationship targets, when it is internal and
// present: none for an external target, one that climbs out of the package,
// or a part the package lacks.
std::optional<std::string> internalTarget(const Package& package, const std::string& owner, const Relationship& rel);

// A picture's bytes, shared with the package that holds them.
struct ImageData {
    std::shared_ptr<const Bytes> bytes;
    std::string contentType;  // the package's type for the part, else by signature
    std::string partName;
};
// An owner's relationship resolved as a picture; none when it is missing, of
// another type than image, or has no internal target.
std::optional<ImageData> resolveImage(const std::shared_ptr<const Package>& package, const std::string& owner,
                                      const Relationship* rel);

}  // namespace qor::ooxml::drawingml
