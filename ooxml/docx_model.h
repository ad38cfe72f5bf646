// The DOCX document model: the main body as plain records (paragraphs, runs,
// tables, content controls, tracked changes, drawings), the section
// properties, and the related parts reached through the main document's
// relationships. Elements the reader does not interpret stay available as raw
// XML nodes (`extras`, `raw`): kept nodes, copies in a compact document the
// model keeps alive. The comments part's tree is kept whole.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/formats.h"
#include "fw/xml.h"
#include "ooxml/boxed.h"
#include "ooxml/docx_kept_nodes.h"
#include "ooxml/opc_package.h"

namespace qor::ooxml::docx {

using RawNodes = std::vector<KeptNode>;

// ---------------------------------------------------------------- properties

struct RunProps {
    std::optional<bool> bold, italic, strike;
    std::optional<std::string> underline;  // "single" when w:u has no value
    std::optional<std::string> underlineColor, underlineTheme;
    std::optional<std::string> color, colorTheme;
    std::optional<double> size;  // half-points
    std::optional<std::string> font;  // first of ascii, hAnsi, cs
    std::map<std::string, std::string, std::less<>> fonts;  // every w:rFonts attribute, without "w:"
    std::optional<std::string> vertAlign, highlight, rStyle;
    RawNodes extras;
};

struct NumPr {
    std::optional<std::int64_t> ilvl, numId;
};

struct Indent {
    std::optional<double> left, right, firstLine, hanging;
};

struct Spacing {
    std::optional<double> before, after, line;
    std::optional<std::string> lineRule;
};

struct ParaProps {
    std::optional<std::string> align, pStyle;
    Boxed<Indent> indent;
    Boxed<Spacing> spacing;
    std::optional<NumPr> numPr;
    Boxed<RunProps> rPr;  // the paragraph mark's run properties
    RawNodes extras;              // w:pageBreakBefore, w:outlineLvl, w:sectPr, ...

    // The first extra element of this name, or null.
    const fw::xml::Node* extra(std::string_view name) const;
};

struct HeaderFooterRef {
    std::string type = "default";
    std::string rId;
};

struct SectionProps {
    struct PageSize {
        std::optional<double> w, h;
        std::optional<std::string> orient, code;
    };
    struct PageMargin {
        std::optional<double> top, right, bottom, left, header, footer, gutter;
    };
    std::optional<PageSize> pageSize;
    std::optional<PageMargin> pageMargin;
    std::optional<std::string> type;
    std::vector<HeaderFooterRef> headerReferences, footerReferences;
    bool titlePg = false;
    RawNodes extras;
};

struct SdtProps {
    std::optional<std::string> alias, tag, kind, sectionTitle;
    std::optional<std::int64_t> id;
    bool showingPlcHdr = false;
    RawNodes extras;  // w:docPartObj among them
};

// ---------------------------------------------------------------- drawings

struct Drawing {
    std::string mode = "unknown";  // "inline", "anchor" or "unknown"
    std::optional<std::int64_t> cx, cy;
    std::optional<std::string> docId, docName, description, title;
    std::optional<std::string> picName, picId, embedRef, linkRef, svgRef;
    std::optional<std::string> kind;      // "chart" or "shape"
    std::optional<std::string> chartRef;
    std::optional<std::string> graphicUri;  // a:graphicData's uri
    struct Image {
        std::shared_ptr<const Bytes> data;
        std::string contentType;
        std::string rId;
    };
    std::optional<Image> image;  // attached after reading when embedRef resolves
    KeptNode source;  // the raw w:drawing
};

// ---------------------------------------------------------------- run items and inlines

enum class RunItemKind {
    Text, DelText, Break, Tab, NoBreakHyphen, SoftHyphen, CommentReference, FootnoteReference,
    EndnoteReference, Drawing, FldChar, InstrText, Unknown
};

struct RunItem {
    RunItemKind kind = RunItemKind::Unknown;
    std::string value;            // text, delText, instrText
    Boxed<std::string> breakKind;  // w:type of a break; fldCharType of a fldChar
    Boxed<std::string> id;         // references
    std::optional<bool> customMarkFollows;
    std::shared_ptr<Drawing> drawing;
    KeptNode node;   // Unknown: the element
};

enum class InlineKind { Run, Hyperlink, Ins, Del, MoveFrom, MoveTo, Sdt, SmartTag, FldSimple, OMath, Marker };

struct HyperlinkProps {
    std::optional<std::string> rId, anchor, tgtFrame, tooltip, docLocation, history;
    // Resolved through the part's relationships: the relationship's own
    // target in the model's package, shared by every link to it.
    const std::string* target = nullptr;
    bool external = false;
};

struct ChangeProps {
    std::optional<std::string> id, author, date;
};

struct Inline {
    InlineKind kind = InlineKind::Run;
    Boxed<RunProps> rPr;                  // run
    std::vector<RunItem> items;           // run
    std::vector<Inline> children;         // containers
    Boxed<HyperlinkProps> link;           // hyperlink (always given)
    Boxed<ChangeProps> change;            // tracked changes (always given)
    Boxed<SdtProps> sdtProps;             // inline content control
    Boxed<std::string> instr;             // simple field
    Boxed<std::string> markerName;        // marker: element name without "w:"
    KeptNode raw;   // OMath, SmartTag, Marker: the element itself
};

// ---------------------------------------------------------------- blocks

enum class BlockKind { Paragraph, Table, BlockSdt, OMathPara, Marker, AltChunk };

struct Block;

struct CellProps {
    std::optional<std::string> widthW, widthType;
    std::optional<std::int64_t> gridSpan;
    std::optional<std::string> vMerge;  // "continue" when w:vMerge has no value
};

struct Cell {
    CellProps tcPr;
    std::vector<Block> children;
};

struct Row {
    std::vector<Cell> cells;
};

struct Block {
    BlockKind kind = BlockKind::Paragraph;
    // paragraph
    Boxed<ParaProps> pPr;
    std::vector<Inline> inlines;
    Boxed<std::string> paraId, textId;
    // table
    KeptNode tblPr;
    std::vector<Row> rows;
    // block content control
    Boxed<SdtProps> sdtProps;
    std::vector<Block> children;
    // marker
    Boxed<std::string> markerName;
    RawNodes extras;
    KeptNode raw;  // OMathPara, Marker, AltChunk: the element itself
};

using Body = std::vector<Block>;

// ---------------------------------------------------------------- styles, numbering, settings

struct Style {
    std::string type = "paragraph";
    std::optional<std::string> styleId, name, basedOn, next;
    bool isDefault = false;
    std::optional<RunProps> rPr;
    std::optional<ParaProps> pPr;
    KeptNode tblPr;
    RawNodes extras;
};

struct Styles {
    std::vector<Style> styles;
    std::optional<RunProps> defaultRPr;
    std::optional<ParaProps> defaultPPr;
    RawNodes extras;
};

struct NumberingLevel {
    std::optional<std::int64_t> ilvl, start;
    std::optional<std::string> numFmt, lvlText, lvlJc;
    std::optional<ParaProps> pPr;
    std::optional<RunProps> rPr;
    RawNodes extras;
};

struct AbstractNum {
    std::optional<std::int64_t> abstractNumId;
    std::optional<std::string> name, multiLevelType;
    std::vector<NumberingLevel> levels;
    RawNodes extras;
};

struct Num {
    std::optional<std::int64_t> numId, abstractNumId;
    std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> lvlOverrides;  // ilvl, startOverride
};

struct Numbering {
    std::vector<AbstractNum> abstractNums;
    std::vector<Num> nums;
};

struct Settings {
    std::optional<std::int64_t> defaultTabStop;
    std::optional<bool> evenAndOddHeaders, updateFields, trackChanges;
    std::optional<std::string> zoomVal, zoomPercent;
    RawNodes extras;
};

// ---------------------------------------------------------------- the model

struct Note {
    std::int64_t id = 0;
    std::optional<std::string> noteType;
    Body body;
};

struct HeaderFooter {
    std::string type;  // "header" or "footer"
    Body body;
};

struct Hyperlink {
    std::string target;
    bool external = false;
};

struct ImagePart {
    std::string partName;
    std::shared_ptr<const Bytes> data;  // null when the part is missing
    std::string contentType;
};

class DocxModel;
// Takes each top-level block of a body as it is read.
using BlockTaker = std::function<void(Block&&)>;

class DocxModel : public core::DocumentModel {
public:
    Body body;
    // Set when the reader left the body to be read while converting
    // (readBody in docx_reader.h): `body` is then empty, and `sectPr`,
    // `bodyExtras` and `background` are set once the body is read.
    std::function<void(DocxModel&, const BlockTaker&)> pendingBody;
    std::optional<SectionProps> sectPr;
    KeptNode background;
    RawNodes bodyExtras;

    std::shared_ptr<const Package> package;
    std::string documentPart;
    std::map<std::string, Hyperlink, std::less<>> hyperlinks;
    std::map<std::string, ImagePart, std::less<>> images;
    std::map<std::string, HeaderFooter, std::less<>> headers, footers;
    std::optional<Styles> styles;
    std::optional<Numbering> numbering;
    std::optional<Settings> settings;
    std::optional<std::vector<Note>> footnotes, endnotes;
    const fw::xml::Node* comments = nullptr;  // the comments part's root, unread
    std::vector<std::string> customXmlParts;  // part names of custom XML data
    std::vector<std::string> chartParts;      // part names of related charts
    std::vector<UnmodelledPart> unmodelledParts;  // by name

    // Parsed parts whose nodes the records above point into. Their texts may
    // point into the package's bytes, so they come after `package` (and are
    // destroyed before it). Only the comments part is kept so: the records
    // of every other part point into `keptNodes`.
    std::vector<std::shared_ptr<fw::xml::Document>> trees;
    // The elements that records keep (KeptNode), copied there by the reader's
    // NodeKeeper, so that no part's whole tree need outlive the reading.
    std::shared_ptr<fw::xml::Document> keptNodes;
};

}  // namespace qor::ooxml::docx
