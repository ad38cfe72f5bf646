/*
 * Turns WordprocessingML elements into Block, Inline and RunItem records, and turns such records
 * back into plain text. parseBlocks drives the reading: paragraphs go to parseInline and on to
 * parseRunItem, while table cells and content controls come back to parseBlocks, so nesting in the
 * markup becomes nesting in the records. Elements that the records only carry along pass through
 * the keeper on their way into raw, node, source or extras. The text functions look at finished
 * records alone, and share appendInlineText so that the two kinds of paragraph text differ by one
 * flag.
 */
#include "ooxml/docx_body.h"

#include "ooxml/docx_properties.h"
#include "ooxml/ooxml_text.h"

namespace qor::ooxml::docx {

namespace {

using fw::xml::Node;

bool isMarker(std::string_view name) {
    if (name == "w:bookmarkStart" || name == "w:bookmarkEnd" || name == "w:commentRangeStart" ||
        name == "w:commentRangeEnd")
        return true;
    // The prefix is not enough: w:moveFrom and w:moveTo hold content and are read as changes,
    // while w:moveFromRangeStart only marks a position. Asking for "Range" as well tells them
    // apart.
    return (name.starts_with("w:move") || name.starts_with("w:customXml")) && name.find("Range") != std::string_view::npos;
}

// First element of this name below `root` (root excluded), depth first.
const Node* findDescendant(const Node& root, std::string_view name) {
    // Children go on the stack in reverse, so the first child is popped first and the search meets
    // elements in document order. Without that, a later match could win over an earlier one.
    std::vector<const Node*> stack(root.children.rbegin(), root.children.rend());
    while (!stack.empty()) {
        const Node* node = stack.back();
        stack.pop_back();
        if (!node->isElement()) continue;
        if (node->name() == name) return node;
        stack.insert(stack.end(), node->children.rbegin(), node->children.rend());
    }
    return nullptr;
}

// Fills in what it finds and returns early when an outer layer is missing, so even a drawing
// without a frame reaches the model with its source. Only charts and shapes set `kind`; a picture
// keeps the record's default.
std::shared_ptr<Drawing> parseDrawing(const Node& el, NodeKeeper& keep) {
    auto drawing = std::make_shared<Drawing>();
    drawing->source = keep.keep(el);
    const Node* frame = fw::xml::findChild(el, "wp:inline");
    if (frame) drawing->mode = "inline";
    else if ((frame = fw::xml::findChild(el, "wp:anchor"))) drawing->mode = "anchor";
    if (!frame) return drawing;
    if (const Node* extent = fw::xml::findChild(*frame, "wp:extent")) {
        drawing->cx = parseInteger(extent->attr("cx").value_or(""));
        drawing->cy = parseInteger(extent->attr("cy").value_or(""));
    }
    if (const Node* docPr = fw::xml::findChild(*frame, "wp:docPr")) {
        drawing->docId = attrText(*docPr, "id");
        drawing->docName = attrText(*docPr, "name");
        drawing->description = attrText(*docPr, "descr");
        drawing->title = attrText(*docPr, "title");
    }
    // The deep search passes over a:graphic, the element that normally stands between the frame
    // and its data.
    const Node* graphicData = findDescendant(*frame, "a:graphicData");
    if (!graphicData) return drawing;
    drawing->graphicUri = attrText(*graphicData, "uri");
    // The picture is tried first and at any depth, so graphic data holding both a picture and a
    // shape is read as the picture. Only the first picture is taken.
    if (const Node* pic = findDescendant(*graphicData, "pic:pic")) {
        if (const Node* cNvPr = findDescendant(*pic, "pic:cNvPr")) {
            drawing->picName = attrText(*cNvPr, "name");
            drawing->picId = attrText(*cNvPr, "id");
        }
        if (const Node* blip = findDescendant(*pic, "a:blip")) {
            drawing->embedRef = attrText(*blip, "r:embed");
            drawing->linkRef = attrText(*blip, "r:link");
            // The SVG reference sits deep in the blip's extension list, hence another descendant
            // search. It is held beside embedRef, not in its place, so both renditions stay
            // available.
            if (const Node* svg = findDescendant(*blip, "asvg:svgBlip")) drawing->svgRef = attrText(*svg, "r:embed");
        }
    } else if (const Node* chart = findDescendant(*graphicData, "c:chart")) {
        drawing->kind = "chart";
        drawing->chartRef = attrText(*chart, "r:id");
    } else if (findDescendant(*graphicData, "wps:wsp")) {
        drawing->kind = "shape";
    }
    return drawing;
}

// Gives one item for every element, whatever its name, so a run's items keep the order and number
// of its child elements. An unmodelled element travels along as Unknown with its node.
RunItem parseRunItem(const Node& el, NodeKeeper& keep) {
    RunItem item;
    std::string_view name = el.name();
    if (name == "w:t") {
        item.kind = RunItemKind::Text;
        item.value = fw::xml::textContent(el);
    } else if (name == "w:delText") {
        // Deleted text has its own kind because appendInlineText and pageEvents test for Text;
        // under that kind it would show up in both.
        item.kind = RunItemKind::DelText;
        item.value = fw::xml::textContent(el);
    } else if (name == "w:instrText") {
        item.kind = RunItemKind::InstrText;
        item.value = fw::xml::textContent(el);
    } else if (name == "w:br" || name == "w:cr") {
        item.kind = RunItemKind::Break;
        // The type separates page breaks from others later on: pageEvents counts only "page",
        // while the plain text makes a line feed of every break.
        item.breakKind = attrText(el, "w:type");
    } else if (name == "w:tab") {
        item.kind = RunItemKind::Tab;
    } else if (name == "w:noBreakHyphen") {
        item.kind = RunItemKind::NoBreakHyphen;
    } else if (name == "w:softHyphen") {
        item.kind = RunItemKind::SoftHyphen;
    } else if (name == "w:commentReference") {
        item.kind = RunItemKind::CommentReference;
        item.id = attrText(el, "w:id");
    } else if (name == "w:footnoteReference" || name == "w:endnoteReference") {
        item.kind = name == "w:footnoteReference" ? RunItemKind::FootnoteReference : RunItemKind::EndnoteReference;
        item.id = attrText(el, "w:id");
        // An attribute that is present counts as on unless it spells out 0, false or off, so "1"
        // and "on" both set the flag. When it is absent the record's default stays.
        if (auto custom = el.attr("w:customMarkFollows"))
            item.customMarkFollows = *custom != "0" && *custom != "false" && *custom != "off";
    } else if (name == "w:drawing") {
        item.kind = RunItemKind::Drawing;
        item.drawing = parseDrawing(el, keep);
    } else if (name == "w:fldChar") {
        item.kind = RunItemKind::FldChar;
        // breakKind is shared with w:br, here holding begin, separate or end. Check the item's
        // kind before reading it.
        item.breakKind = attrText(el, "w:fldCharType");
    } else {
        item.kind = RunItemKind::Unknown;
        item.node = keep.keep(el);
    }
    return item;
}

Inline parseRun(const Node& el, NodeKeeper& keep) {
    Inline run;
    run.kind = InlineKind::Run;
    for (const Node* child : el.children) {
        if (!child->isElement()) continue;
        // Properties go to the run itself and never become an item, so the items hold content
        // only.
        if (child->name() == "w:rPr") run.rPr = parseRunProps(*child, keep);
        else run.items.push_back(parseRunItem(*child, keep));
    }
    return run;
}

void parseInlines(const Node& parent, std::vector<Inline>& out, NodeKeeper& keep, RawNodes* extras);

// An inline record of `kind`; the element itself is kept only for the kinds
// whose content is not modelled (math, smart tags, markers).
Inline container(InlineKind kind, const Node& el, NodeKeeper& keep) {
    Inline item;
    item.kind = kind;
    if (kind == InlineKind::OMath || kind == InlineKind::SmartTag || kind == InlineKind::Marker)
        item.raw = keep.keep(el);
    return item;
}

// One inline item for a paragraph child, or none (the element goes to extras).
std::optional<Inline> parseInline(const Node& el, NodeKeeper& keep) {
    std::string_view name = el.name();
    // Runs are by far the commonest child, and they end the recursion: parseRun does not call back
    // into parseInlines.
    if (name == "w:r") return parseRun(el, keep);
    if (name == "w:hyperlink") {
        Inline link = container(InlineKind::Hyperlink, el, keep);
        HyperlinkProps props;
        props.rId = attrText(el, "r:id");
        props.anchor = attrText(el, "w:anchor");
        props.tgtFrame = attrText(el, "w:tgtFrame");
        props.tooltip = attrText(el, "w:tooltip");
        props.docLocation = attrText(el, "w:docLocation");
        props.history = attrText(el, "w:history");
        link.link = std::move(props);
        // Passing no extras means that an unknown element inside a link is left out, while one
        // directly in a paragraph lands in the block's extras. The other inline containers below
        // do the same.
        parseInlines(el, link.children, keep, nullptr);
        return link;
    }
    static constexpr std::pair<std::string_view, InlineKind> kChanges[] = {
        {"w:ins", InlineKind::Ins}, {"w:del", InlineKind::Del}, {"w:moveFrom", InlineKind::MoveFrom},
        {"w:moveTo", InlineKind::MoveTo}};
    for (const auto& [element, kind] : kChanges) {
        if (name != element) continue;
        // The four kinds of change differ only in name and kind. Keeping the kind on the wrapper
        // lets readers skip deletions as a whole, without looking at the runs inside.
        Inline change = container(kind, el, keep);
        change.change = ChangeProps{attrText(el, "w:id"), attrText(el, "w:author"), attrText(el, "w:date")};
        parseInlines(el, change.children, keep, nullptr);
        return change;
    }
    if (name == "w:sdt") {
        Inline sdt = container(InlineKind::Sdt, el, keep);
        if (const Node* props = fw::xml::findChild(el, "w:sdtPr")) sdt.sdtProps = parseSdtProps(*props, keep);
        // A control without content still gives an item with its properties and no children.
        if (const Node* content = fw::xml::findChild(el, "w:sdtContent"))
            parseInlines(*content, sdt.children, keep, nullptr);
        return sdt;
    }
    if (name == "w:smartTag") {
        Inline tag = container(InlineKind::SmartTag, el, keep);
        parseInlines(el, tag.children, keep, nullptr);
        return tag;
    }
    if (name == "w:fldSimple") {
        Inline field = container(InlineKind::FldSimple, el, keep);
        field.instr = attrText(el, "w:instr");
        // Only runs and links are taken from a simple field. parseInline returns an item for both
        // names, which is why its result is dereferenced unchecked; another name added here must
        // keep that true.
        for (const Node* child : el.children)
            if (child->isElement() && (child->name() == "w:r" || child->name() == "w:hyperlink"))
                field.children.push_back(*parseInline(*child, keep));
        return field;
    }
    // Math is not entered: the item has no children, and its content is reached through `raw`.
    if (name == "m:oMath") return container(InlineKind::OMath, el, keep);
    if (isMarker(name)) {
        Inline marker = container(InlineKind::Marker, el, keep);
        // Each name isMarker accepts begins with "w:", so cutting two characters turns
        // w:bookmarkStart into bookmarkStart.
        marker.markerName = std::string(name.substr(2));
        return marker;
    }
    return std::nullopt;
}

void parseInlines(const Node& parent, std::vector<Inline>& out, NodeKeeper& keep, RawNodes* extras) {
    for (const Node* child : parent.children) {
        if (!child->isElement()) continue;
        // Items are appended in document order, and whatever parseInline declines goes to extras
        // if the caller gave a list.
        if (auto item = parseInline(*child, keep)) out.push_back(std::move(*item));
        else if (extras) extras->push_back(keep.keep(child));
    }
}

Block parseParagraph(const Node& el, NodeKeeper& keep) {
    Block block;
    if (auto id = attrText(el, "w14:paraId")) block.paraId = std::move(*id);
    if (auto id = attrText(el, "w14:textId")) block.textId = std::move(*id);
    // Every child but the properties is usually an inline.
    const bool propsFirst = !el.children.empty() && el.children.front()->name() == "w:pPr";
    // The subtraction cannot wrap below zero, since propsFirst implies at least one child. The
    // result is only a capacity, so stray text nodes or properties placed later do no harm.
    block.inlines.reserve(el.children.size() - (propsFirst ? 1 : 0));
    const Node* onlyElement = nullptr;
    int elements = 0;
    // Does the work of parseInlines itself, because w:pPr has to be picked out and the elements
    // counted on the way.
    for (const Node* child : el.children) {
        if (!child->isElement()) continue;
        ++elements;
        onlyElement = child;
        if (child->name() == "w:pPr") block.pPr = parseParaProps(*child, keep);
        else if (auto item = parseInline(*child, keep)) block.inlines.push_back(std::move(*item));
        else block.extras.push_back(keep.keep(child));
    }
    // parseInline declines m:oMathPara, so the loop has already put it in extras; a lone one also
    // changes the kind of the block. w:pPr counts as an element, so a paragraph with properties
    // and a formula keeps its kind and has the formula in extras.
    if (elements == 1 && onlyElement->name() == "m:oMathPara") {
        block.kind = BlockKind::OMathPara;
        block.raw = keep.keep(onlyElement);
    }
    return block;
}

CellProps parseCellProps(const Node& tcPr) {
    CellProps props;
    if (const Node* width = fw::xml::findChild(tcPr, "w:tcW")) {
        props.widthW = attrText(*width, "w:w");
        props.widthType = attrText(*width, "w:type");
    }
    if (const Node* span = fw::xml::findChild(tcPr, "w:gridSpan"))
        props.gridSpan = parseInteger(span->attr("w:val").value_or(""));
    // By the standard, w:vMerge without a value continues the merge above. So `<w:vMerge/>` gives
    // "continue", w:val="restart" gives "restart", and a cell without the element leaves vMerge
    // unset.
    if (const Node* merge = fw::xml::findChild(tcPr, "w:vMerge"))
        props.vMerge = std::string(merge->attr("w:val").value_or("continue"));
    return props;
}

// Children of `parent` named `name`, looking through content controls that
// wrap rows or cells.
void collectWrapped(const Node& parent, std::string_view name, std::vector<const Node*>& out) {
    // A match is not searched further, so the rows of a table nested in a cell are not taken for
    // rows of the outer one. Wrapped and plain matches come out in document order, and controls
    // inside controls are followed too.
    for (const Node* child : parent.children) {
        if (!child->isElement()) continue;
        if (child->name() == name) out.push_back(child);
        else if (child->name() == "w:sdt")
            if (const Node* content = fw::xml::findChild(*child, "w:sdtContent")) collectWrapped(*content, name, out);
    }
}

Block parseTable(const Node& el, NodeKeeper& keep) {
    Block table;
    table.kind = BlockKind::Table;
    // A table without w:tblPr hands the keeper a null pointer, which comes back as an empty
    // KeptNode.
    table.tblPr = keep.keep(fw::xml::findChild(el, "w:tblPr"));
    std::vector<const Node*> rows;
    collectWrapped(el, "w:tr", rows);
    for (const Node* tr : rows) {
        Row row;
        std::vector<const Node*> cells;
        collectWrapped(*tr, "w:tc", cells);
        for (const Node* tc : cells) {
            Cell cell;
            if (const Node* tcPr = fw::xml::findChild(*tc, "w:tcPr")) cell.tcPr = parseCellProps(*tcPr);
            // A cell holds blocks just as the body does, so nested tables come from this
            // recursion. w:tcPr is no block and, with no extras given, is passed over here; it was
            // read on the line above.
            cell.children = parseBlocks(*tc, keep);
            row.cells.push_back(std::move(cell));
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

// Plain text of inline items; `code` also enters content controls and simple
// fields and leaves non-breaking hyphens out.
void appendInlineText(const std::vector<Inline>& inlines, std::string& out, bool code) {
    for (const Inline& item : inlines) {
        switch (item.kind) {
        case InlineKind::Run:
            // Items not named here, such as field instructions, note references and drawings, add
            // nothing to the text.
            for (const RunItem& runItem : item.items) {
                if (runItem.kind == RunItemKind::Text) out += runItem.value;
                else if (runItem.kind == RunItemKind::Tab) out += '\t';
                else if (runItem.kind == RunItemKind::Break) out += '\n';
                else if (runItem.kind == RunItemKind::NoBreakHyphen && !code) out += "\u2011";
            }
            break;
        case InlineKind::Sdt:
        case InlineKind::FldSimple:
            if (code) appendInlineText(item.children, out, code);
            break;
        // The text reads as if all changes were accepted: insertions are entered, while Del and
        // MoveFrom fall to the default. Moved text therefore appears once, at its new place.
        case InlineKind::Hyperlink:
        case InlineKind::Ins:
        case InlineKind::MoveTo:
        case InlineKind::SmartTag: appendInlineText(item.children, out, code); break;
        default: break;
        }
    }
}

// Rows are joined by line feeds, cells by tabs and the blocks of a cell by blanks: two rows of two
// cells give "a\tb\nc\td". A nested table brings its own tabs and line feeds into the cell's text.
std::string tableText(const Block& table) {
    std::string out;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        if (r) out += '\n';
        const Row& row = table.rows[r];
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            if (c) out += '\t';
            bool first = true;
            for (const Block& block : row.cells[c].children) {
                // Skipped before the separator is written, so a marker between two paragraphs does
                // not double the blank. An empty paragraph does count and still gets its
                // separator.
                if (block.kind != BlockKind::Paragraph && block.kind != BlockKind::Table) continue;
                if (!first) out += ' ';
                first = false;
                out += block.kind == BlockKind::Paragraph ? paragraphText(block) : tableText(block);
            }
        }
    }
    return out;
}

}  // namespace

// Blocks keep document order. Names are tested from block content to markers, and an element
// matching none of them goes to `extras`, or is left out when that is null, as it is for cells and
// nested controls.
Body parseBlocks(const Node& parent, NodeKeeper& keep, RawNodes* extras) {
    // Nearly every element child becomes a block: room for them up front
    // spares moving every block as the list grows, and the doubled capacity.
    std::size_t expected = 0;
    for (const Node* child : parent.children)
        if (child->isElement()) ++expected;
    Body blocks;
    blocks.reserve(expected);
    for (const Node* child : parent.children) {
        if (!child->isElement()) continue;
        std::string_view name = child->name();
        if (name == "w:p") blocks.push_back(parseParagraph(*child, keep));
        else if (name == "w:tbl") blocks.push_back(parseTable(*child, keep));
        else if (name == "w:sdt") {
            Block sdt;
            sdt.kind = BlockKind::BlockSdt;
            if (const Node* props = fw::xml::findChild(*child, "w:sdtPr")) sdt.sdtProps = parseSdtProps(*props, keep);
            if (const Node* content = fw::xml::findChild(*child, "w:sdtContent"))
                sdt.children = parseBlocks(*content, keep);
            blocks.push_back(std::move(sdt));
        } else if (name == "m:oMathPara") {
            Block math;
            math.kind = BlockKind::OMathPara;
            math.raw = keep.keep(child);
            blocks.push_back(std::move(math));
        } else if (name == "w:altChunk") {
            // Content imported from another file (HTML, RTF, a DOCX): kept as
            // a block so the conversion can say it was dropped, and where.
            Block chunk;
            chunk.kind = BlockKind::AltChunk;
            chunk.raw = keep.keep(child);
            blocks.push_back(std::move(chunk));
        } else if (isMarker(name)) {
            Block marker;
            marker.kind = BlockKind::Marker;
            marker.markerName = std::string(name.substr(2));
            marker.raw = keep.keep(child);
            blocks.push_back(std::move(marker));
        } else if (extras) {
            extras->push_back(keep.keep(child));
        }
    }
    return blocks;
}

std::string paragraphText(const Block& paragraph) {
    std::string out;
    appendInlineText(paragraph.inlines, out, false);
    return out;
}

std::string codeText(const Block& paragraph) {
    std::string out;
    appendInlineText(paragraph.inlines, out, true);
    return out;
}

std::string collapseWhite(std::string_view text) {
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            // A blank is only noted here and written before the next other character, so trailing
            // white space never comes out. With nothing written yet none is noted, which drops
            // leading white space: " a \n b " gives "a b".
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

std::string toText(const Body& body) {
    std::string out;
    bool first = true;
    for (const Block& block : body) {
        // Content controls, markers and formulas are passed over before the separator, so they
        // leave no empty line.
        if (block.kind != BlockKind::Paragraph && block.kind != BlockKind::Table) continue;
        if (!first) out += '\n';
        first = false;
        out += block.kind == BlockKind::Paragraph ? paragraphText(block) : tableText(block);
    }
    return out;
}

Block paragraph(std::string text) {
    RunItem item;
    item.kind = RunItemKind::Text;
    item.value = std::move(text);
    // The kinds of the run and the block are left at their defaults, as parseParagraph does for
    // its block.
    Inline run;
    run.items.push_back(std::move(item));
    Block block;
    block.inlines.push_back(std::move(run));
    return block;
}

}  // namespace qor::ooxml::docx
