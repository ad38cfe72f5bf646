// The presentation model of a PPTX file: slides in presentation order, each
// with its shape tree (text shapes with their placeholder role, pictures with
// their bytes, tables, charts, other graphic frames and, when asked for,
// groups) and the text of its speaker notes; layouts, masters and the theme
// by part name.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/formats.h"
#include "ooxml/drawingml.h"
#include "ooxml/opc_package.h"

namespace qor::ooxml::pptx {

// "p:ph" inside the shape's "p:nvPr".
struct Placeholder {
    std::string type;  // "title", "ctrTitle", "body", ...; "obj" when not written
    std::optional<std::int64_t> idx;
    std::optional<std::string> sz;
};

struct TextShape {
    drawingml::ShapeIdentity identity;
    std::optional<Placeholder> placeholder;
    std::optional<drawingml::TextBody> txBody;
};

struct Picture {
    drawingml::ShapeIdentity identity;
    drawingml::BlipRefs refs;
    std::optional<drawingml::ImageData> image;  // when the embedded picture was found
};

struct TableCell {
    drawingml::TextBody txBody;
    std::int64_t gridSpan = 1;
    std::int64_t rowSpan = 1;
};
struct Table {
    drawingml::ShapeIdentity identity;
    std::vector<std::vector<TableCell>> rows;
};

struct Chart {
    drawingml::ShapeIdentity identity;
    std::string chartRef;
    std::optional<std::string> chartPart;  // when the chart part was found and read
};

// Any other graphic frame (diagrams, OLE objects, media).
struct GraphicFrame {
    drawingml::ShapeIdentity identity;
};

struct Group;
using Shape = std::variant<TextShape, Picture, Table, Chart, GraphicFrame, Group>;

struct Group {
    drawingml::ShapeIdentity identity;
    std::vector<Shape> shapes;
};

struct Slide {
    std::string partName;
    std::string name;  // the "p:cSld" name
    bool hidden = false;  // `show` "0"
    std::vector<Shape> shapes;
    std::optional<std::size_t> layoutRef;  // into Presentation::slideLayouts
    // The body placeholder's text of the slide's notes slide, paragraphs
    // joined by line feeds; none without a notes slide or when it is empty.
    std::optional<std::string> notes;
};

// A slide of the presentation's list that could not be read.
struct SkippedSlide {
    std::size_t number;    // its place in the list, from 1
    std::string reason;
    std::size_t position;  // how many slides were read before it
};

struct SlideSize {
    std::int64_t cx = 0;
    std::int64_t cy = 0;
    std::optional<std::string> type;
};

struct Presentation {
    std::vector<Slide> slides;
    std::vector<SkippedSlide> skippedSlides;
    std::vector<std::string> slideLayouts;  // part names, in order of first use
    std::vector<std::string> slideMasters;  // part names, in list order
    std::optional<std::string> theme;       // the first master's theme part
    std::optional<SlideSize> sldSize;
};

struct PptxModel : core::DocumentModel {
    Presentation presentation;
    std::shared_ptr<const Package> package;
    std::vector<UnmodelledPart> unmodelledParts;  // sorted by name
};

}  // namespace qor::ooxml::pptx
