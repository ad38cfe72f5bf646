// OpenDocument text content (the body of a text document, and the
// paragraphs inside table cells, list items, sections, text boxes and notes)
// read into plain records: paragraphs of runs, headings with outline levels,
// lists, sections, tables, frames and notes. What a record does not model
// stays reachable through its source element; converters decide what is lost.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fw/xml.h"
#include "odf/odf_styles.h"

namespace qor::odf {

using fw::xml::Node;

// Deepest nesting of content elements (lists in items, sections, tables in
// cells, spans in spans, frames in paragraphs) the reader follows; a deeper
// file fails with ParseError "odf/parse-error/depth" instead of exhausting
// the stack.
inline constexpr std::size_t kMaxContentDepth = 256;
// Longest run of blanks one text:s yields (a hostile text:c of 10^9 would
// otherwise become a gigabyte of spaces).
inline constexpr std::int64_t kMaxSpaceRun = 1024;

struct Block;
using Blocks = std::vector<Block>;

// ---------------------------------------------------------------- runs

enum class RunKind { Text, Span, Space, Tab, LineBreak, Link, Frame, Note, Element };

struct Frame {
    enum class ChildKind { None, Image, TextBox, Object };
    std::optional<std::string> anchorType, name, styleName, width, height, x, y;
    ChildKind kind = ChildKind::None;
    const Node* child = nullptr;  // draw:image, draw:text-box, draw:object(-ole)
    std::string href;             // image and object
    std::optional<std::string> mimeType;
    std::optional<Blocks> content;      // a text box's blocks, when text boxes are read
    std::vector<const Node*> extras;    // other children (svg:title, svg:desc, ...)
};

struct Note {
    bool endnote = false;
    std::string id;
    std::string citation;
    std::optional<std::string> label;
    Blocks body;
};

struct Run {
    RunKind kind = RunKind::Text;
    std::string text;  // text and span: the text; link: the target
    std::optional<std::string> styleName;  // span
    bool bold = false, italic = false, strike = false, monospace = false;  // span
    std::int64_t count = 1;       // space
    std::vector<Run> runs;        // span with element children, link
    bool hasRuns = false;         // span: it had element children
    std::vector<const Node*> extras;  // link: children that did not become runs
    std::shared_ptr<Frame> frame;
    std::shared_ptr<Note> note;
    const Node* element = nullptr;  // the source element (raw element runs: the element itself)

    bool anyFlag() const { return bold || italic || strike || monospace; }
};

// ---------------------------------------------------------------- blocks

enum class BlockKind { Paragraph, Heading, List, Section, Table, SoftPageBreak, Unknown };

struct ListItem {
    Blocks children;
    bool header = false;
    std::optional<std::string> startValue;
};

struct Cell {
    Blocks children;                    // text documents
    std::vector<const Node*> contents;  // spreadsheets: the element children, raw
    bool covered = false;
    std::optional<std::string> styleName, valueType, value, formula;
    std::uint64_t repeated = 1, colSpan = 1, rowSpan = 1;
};

struct Row {
    std::vector<Cell> cells;
    std::optional<std::string> styleName;
    std::uint64_t repeated = 1;
};

struct Column {
    std::optional<std::string> styleName, defaultCellStyleName;
    std::uint64_t repeated = 1;
};

struct Table {
    std::optional<std::string> name, styleName;
    std::vector<Column> columns;
    std::vector<Row> rows;
    std::size_t headerRows = 0;
    bool grid = false;
    std::vector<const Node*> extras;
};

struct Block {
    BlockKind kind = BlockKind::Unknown;
    const Node* element = nullptr;  // unrecognised blocks: the element itself
    std::optional<std::string> styleName;
    // paragraph and heading
    std::vector<Run> runs;
    std::vector<const Node*> extras;  // child elements that did not become runs
    // heading
    std::int64_t outlineLevel = 1;
    bool listHeader = false;        // text:is-list-header
    bool restartNumbering = false;  // text:restart-numbering
    std::optional<std::int64_t> startValue;
    // list
    std::vector<ListItem> items;
    std::optional<bool> ordered;
    std::string numFormat;
    // section
    Blocks children;
    // table
    std::shared_ptr<Table> table;
};

// ---------------------------------------------------------------- reading

struct ReadingContext {
    StyleResolver* resolver = nullptr;
    bool elementsInRuns = false;  // unknown inline elements become raw element runs
    bool framesInRuns = false;    // draw:frame becomes a frame run
    bool textBoxes = false;       // a text box's content is read as blocks
    bool notes = false;           // text:note becomes a note run
    bool listStack = false;       // nested unstyled lists take their kind from the enclosing list style
    // When set, the records point to copies made here of the elements they
    // keep, so that they outlive the tree they were read from (a streamed
    // part); otherwise they point into that tree.
    fw::xml::Document* keep = nullptr;
};

// Reads the element children of a container into blocks. Fails with
// ParseError "odf/parse-error/depth" past kMaxContentDepth.
Blocks parseBody(const Node& container, const ReadingContext& context);
// One block element.
Block parseBlock(const Node& element, const ReadingContext& context);

// A table read alone (spreadsheets): cells keep their children raw.
Table parseTable(const Node& table);
// One table:table-row of such a table.
Row parseRow(const Node& row);
// A draw:frame read alone (presentations): its child is recognised, a text
// box's content is not read.
Frame parseFrame(const Node& frame);

// Plain text of runs: text, spans, spaces, tabs, line feeds and link text.
std::string textOf(const std::vector<Run>& runs);

}  // namespace qor::odf
