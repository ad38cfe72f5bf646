/*
 * Turns OpenDocument content elements into Block, Run, Table and Frame records by recursive
 * descent. parseBody and parseBlock each start a fresh ContentReader; block picks a handler by
 * element name, and the handlers call back into body, block or runs for nested content, so one
 * depth counter and one stack of list style names serve the whole descent. parseTable and parseRow
 * form a first pass that leaves cell children raw, which textTable then turns into blocks. Given a
 * resolver, the reader replaces the names of automatic styles by flags, numbering or a grid mark
 * where these express the style in full.
 */
#include "odf/odf_text.h"

#include <algorithm>
#include <string_view>

#include "odf/odf_errors.h"
#include "odf/odf_names.h"

namespace qor::odf {

namespace {

// Absent, zero and negative counts become 1: "0" gives 1, "3" gives 3. Nothing here expands or
// caps the count; the records carry it as a number.
std::uint64_t repeatOf(const Node& element, std::string_view attribute) {
    auto count = intAttr(element, attribute);
    return count && *count > 1 ? static_cast<std::uint64_t>(*count) : 1;
}

Cell parseCell(const Node& element) {
    Cell cell;
    cell.covered = isNamed(element, "table:covered-table-cell");
    cell.styleName = attrText(element, "table:style-name");
    cell.valueType = attrText(element, "office:value-type");
    static constexpr std::pair<std::string_view, std::string_view> kOwnValue[] = {
        {"date", "office:date-value"},
        {"time", "office:time-value"},
        {"boolean", "office:boolean-value"},
        {"string", "office:string-value"}};
    // The attribute that belongs to the declared type wins over the fixed order below: a date cell
    // with both office:value and office:date-value takes the latter.
    for (const auto& [type, attribute] : kOwnValue)
        if (cell.valueType == type && element.attr(attribute)) cell.value = attrText(element, attribute);
    // Reached for types without an entry above, such as float, and for a typed cell that lacks its
    // own attribute. The first attribute that yields a value ends the scan, so the order of the
    // list decides.
    if (!cell.value)
        for (std::string_view attribute : {"office:value", "office:string-value", "office:date-value",
                                           "office:time-value", "office:boolean-value"})
            if ((cell.value = attrText(element, attribute))) break;
    cell.formula = attrText(element, "table:formula");
    cell.repeated = repeatOf(element, "table:number-columns-repeated");
    cell.colSpan = repeatOf(element, "table:number-columns-spanned");
    cell.rowSpan = repeatOf(element, "table:number-rows-spanned");
    for (const Node* child : element.children)
        if (child->isElement()) cell.contents.push_back(child);
    return cell;
}

}  // namespace

Row parseRow(const Node& element) {
    Row row;
    row.styleName = attrText(element, "table:style-name");
    row.repeated = repeatOf(element, "table:number-rows-repeated");
    for (const Node* child : element.children)
        if (isNamed(child, "table:table-cell") || isNamed(child, "table:covered-table-cell"))
            row.cells.push_back(parseCell(*child));
    return row;
}

namespace {

class ContentReader {
public:
    explicit ContentReader(const ReadingContext& context) : context_(context) {}

    Blocks body(const Node& container) {
        Blocks blocks;
        for (const Node* child : container.children)
            if (child->isElement()) blocks.push_back(block(*child));
        return blocks;
    }

    Block block(const Node& element) {
        // Counts this block before anything is read from it. A paragraph in a list item costs four
        // levels: list block, item, paragraph block, runs. Each further list around it adds two,
        // so 127 nested lists around a paragraph reach 256 exactly and 128 throw.
        Nested nested(depth_);
        Block block;
        if (isNamed(element, "text:p") || isNamed(element, "text:h")) {
            block.kind = isNamed(element, "text:h") ? BlockKind::Heading : BlockKind::Paragraph;
            block.styleName = attrText(element, "text:style-name");
            block.runs = runs(element, false, false, &block.extras);
            if (block.kind == BlockKind::Heading) {
                auto level = intAttr(element, "text:outline-level");
                block.outlineLevel = level && *level > 0 ? *level : 1;
                block.listHeader = attrOf(element, "text:is-list-header") == "true";
                block.restartNumbering = attrOf(element, "text:restart-numbering") == "true";
                block.startValue = intAttr(element, "text:start-value");
            }
        } else if (isNamed(element, "text:list")) {
            list(element, block);
        } else if (isNamed(element, "text:section")) {
            block.kind = BlockKind::Section;
            block.styleName = attrText(element, "text:style-name");
            block.children = body(element);
        } else if (isNamed(element, "table:table")) {
            block.kind = BlockKind::Table;
            block.table = std::make_shared<Table>(textTable(element));
        } else if (isNamed(element, "text:soft-page-break")) {
            block.kind = BlockKind::SoftPageBreak;
        } else {
            block.element = kept(&element);
        }
        return block;
    }

private:
    // Counts one level of nesting for as long as it lives.
    class Nested {
    public:
        explicit Nested(std::size_t& depth) : depth_(depth) {
            if (++depth_ > kMaxContentDepth)
                throw ParseError("odt: content nested deeper than " + std::to_string(kMaxContentDepth) + " levels",
                                 "odf/parse-error/depth", fw::Json::Object{{"max", kMaxContentDepth}});
        }
        ~Nested() { --depth_; }
        Nested(const Nested&) = delete;
        Nested& operator=(const Nested&) = delete;

    private:
        std::size_t& depth_;
    };

    // The element itself, or its copy when the records must outlive the tree.
    const Node* kept(const Node* element) const { return context_.keep ? context_.keep->copyOf(*element) : element; }

    void list(const Node& element, Block& block) {
        block.kind = BlockKind::List;
        block.styleName = attrText(element, "text:style-name");
        StyleResolver* resolver = context_.resolver;
        if (resolver && block.styleName) {
            if (auto numbering = resolver->listNumbering(*block.styleName)) {
                block.ordered = numbering->ordered;
                if (numbering->ordered) block.numFormat = numbering->numFormat;
                // Only an Auto answer drops the name, since ordered and numFormat then say it all;
                // other sources keep the name beside them.
                if (numbering->source == StyleSource::Auto) block.styleName.reset();
            }
        }
        // A list without its own style name inherits from the nearest enclosing list that has one.
        // The stack does not hold this list yet, hence the + 1: inside lists styled L1 and L2, a
        // third, unstyled list asks L2 for level 3.
        if (resolver && context_.listStack && !attrOf(element, "text:style-name") && !block.ordered) {
            for (auto it = listStack_.rbegin(); it != listStack_.rend(); ++it) {
                if (!*it) continue;
                auto level = resolver->listLevel(**it, static_cast<std::int64_t>(listStack_.size()) + 1);
                if (level) {
                    block.ordered = level->ordered;
                    if (level->ordered) block.numFormat = level->numFormat;
                }
                // The nearest named style settles it even when it has no answer for this level;
                // ordered then stays empty, which is not the same as false.
                break;
            }
        }
        // Pushes the attribute as written, not block.styleName, which may have been reset above:
        // nested lists still need the name. An unstyled list pushes an empty entry so that the
        // stack size keeps matching the list depth.
        listStack_.push_back(attrText(element, "text:style-name"));
        // Pops on exceptions too, such as a depth error thrown by a nested item, so that the stack
        // matches the enclosing list again.
        struct Pop {
            std::vector<std::optional<std::string>>& stack;
            ~Pop() { stack.pop_back(); }
        } pop{listStack_};
        for (const Node* child : element.children) {
            bool header = isNamed(child, "text:list-header");
            if (!header && !isNamed(child, "text:list-item")) continue;
            Nested nested(depth_);
            ListItem item;
            item.header = header;
            item.startValue = attrText(*child, "text:start-value");
            item.children = body(*child);
            block.items.push_back(std::move(item));
        }
    }

    Table textTable(const Node& element) {
        // The first pass gives raw cells; the loop below reads the uncovered ones through block,
        // so content inside cells shares this reader's depth count and list stack.
        Table table = parseTable(element);
        for (Row& row : table.rows) {
            for (Cell& cell : row.cells) {
                if (cell.covered) continue;
                Nested nested(depth_);
                for (const Node* child : cell.contents) cell.children.push_back(block(*child));
                cell.contents.clear();
            }
        }
        for (const Node*& extra : table.extras) extra = kept(extra);
        if (context_.resolver) gridTest(table);
        return table;
    }

    // A table whose every cell has a plain bordered style is a grid; the
    // automatic styles that said so are then no longer needed.
    void gridTest(Table& table) {
        StyleResolver& resolver = *context_.resolver;
        std::vector<Cell*> cells;
        for (Row& row : table.rows)
            for (Cell& cell : row.cells)
                if (!cell.covered) cells.push_back(&cell);
        // With no uncovered cell the test below would pass without any evidence of borders.
        if (cells.empty()) return;
        for (Cell* cell : cells)
            if (!cell->styleName) return;
        // A copy, not a reference: cellBorders may mark styles as consumed while the loop runs. If
        // the fifth cell fails, the first four still refer to their styles by name, so the set
        // must go back to what it was.
        auto saved = resolver.consumed();
        std::vector<StyleSource> sources;
        for (Cell* cell : cells) {
            auto source = resolver.cellBorders(*cell->styleName);
            if (!source) {
                resolver.restoreConsumed(std::move(saved));
                return;
            }
            sources.push_back(*source);
        }
        table.grid = true;
        // Names are dropped only after all cells have passed; doing it in the loop above would
        // leave a half-stripped table on failure. sources[i] belongs to cells[i] because both were
        // filled in the same order.
        for (std::size_t i = 0; i < cells.size(); ++i)
            if (sources[i] == StyleSource::Auto) cells[i]->styleName.reset();
        // An empty answer does not equal Auto, so a table style the resolver cannot vouch for
        // keeps its name.
        if (table.styleName && resolver.tableAlign(*table.styleName) == StyleSource::Auto) table.styleName.reset();
    }

    // The runs of a paragraph, heading, span or link. Children that become no
    // run go to `extras`.
    std::vector<Run> runs(const Node& parent, bool inSpan, bool inLink, std::vector<const Node*>* extras) {
        Nested nested(depth_);
        std::vector<Run> out;
        for (const Node* child : parent.children) {
            if (child->isText()) {
                out.push_back(Run{.kind = RunKind::Text, .text = std::string(child->value())});
                continue;
            }
            Run run;
            if (isNamed(child, "text:span")) {
                span(*child, run, inLink);
            } else if (isNamed(child, "text:s")) {
                run.kind = RunKind::Space;
                auto count = intAttr(*child, "text:c");
                // Missing or non-positive counts give one blank, and large ones are capped: 0
                // gives 1, 5000 gives 1024.
                run.count = count && *count >= 1 ? std::min(*count, kMaxSpaceRun) : 1;
            } else if (isNamed(child, "text:tab")) {
                run.kind = RunKind::Tab;
            } else if (isNamed(child, "text:line-break")) {
                run.kind = RunKind::LineBreak;
            } else if (isNamed(child, "text:a") && !inLink) {
                // A text:a inside another link does not get here; it falls through to the last two
                // branches and becomes an element run or an extra.
                run.kind = RunKind::Link;
                run.text = attrOr(*child, "xlink:href");
                run.runs = runs(*child, inSpan, true, &run.extras);
            } else if (isNamed(child, "draw:frame") && context_.framesInRuns) {
                run.kind = RunKind::Frame;
                run.frame = std::make_shared<Frame>(frame(*child));
            } else if (isNamed(child, "text:note") && context_.notes) {
                run.kind = RunKind::Note;
                run.note = std::make_shared<Note>(note(*child));
            } else if (context_.elementsInRuns || inSpan) {
                // Frames and notes also end up here when their context flags are off. Inside a
                // span, raw element runs are used whatever elementsInRuns says, since span passes
                // no extras list that could hold the child.
                run.kind = RunKind::Element;
                run.element = kept(child);
            } else {
                if (extras) extras->push_back(kept(child));
                continue;
            }
            out.push_back(std::move(run));
        }
        return out;
    }

    void span(const Node& element, Run& run, bool inLink) {
        run.kind = RunKind::Span;
        run.text = fw::xml::textContent(element);
        run.styleName = attrText(element, "text:style-name");
        if (context_.resolver && run.styleName) {
            if (auto flags = context_.resolver->textFlags(*run.styleName)) {
                run.bold = flags->bold;
                run.italic = flags->italic;
                run.strike = flags->strike;
                run.monospace = flags->monospace;
                if (flags->source == StyleSource::Auto) run.styleName.reset();
            }
        }
        for (const Node* child : element.children) run.hasRuns = run.hasRuns || child->isElement();
        if (run.hasRuns) run.runs = runs(element, true, inLink, nullptr);
    }

public:
    // Also parseFrame's, for presentations.
    Frame frame(const Node& element) {
        Frame frame;
        frame.anchorType = attrText(element, "text:anchor-type");
        frame.name = attrText(element, "draw:name");
        frame.styleName = attrText(element, "draw:style-name");
        frame.width = attrText(element, "svg:width");
        frame.height = attrText(element, "svg:height");
        frame.x = attrText(element, "svg:x");
        frame.y = attrText(element, "svg:y");
        for (const Node* child : element.children) {
            if (!child->isElement()) continue;
            // The first image, text box or object decides the kind, and element children after it
            // are extras. With svg:title, draw:image, draw:object the kind is Image and the other
            // two are extras.
            if (frame.kind != Frame::ChildKind::None) {
                frame.extras.push_back(kept(child));
            } else if (isNamed(child, "draw:image")) {
                frame.kind = Frame::ChildKind::Image;
                frame.href = attrOr(*child, "xlink:href");
                frame.mimeType = attrText(*child, "draw:mime-type");
                if (!frame.mimeType) frame.mimeType = attrText(*child, "loext:mime-type");
            } else if (isNamed(child, "draw:text-box")) {
                frame.kind = Frame::ChildKind::TextBox;
                // When text boxes are not read, content stays empty but child still points to the
                // box, which slideFrame in the presentation reader relies on.
                if (context_.textBoxes) frame.content = body(*child);
            } else if (isNamed(child, "draw:object") || isNamed(child, "draw:object-ole")) {
                frame.kind = Frame::ChildKind::Object;
                frame.href = attrOr(*child, "xlink:href");
            } else {
                frame.extras.push_back(kept(child));
                continue;
            }
            if (frame.kind != Frame::ChildKind::None && !frame.child) frame.child = kept(child);
        }
        return frame;
    }

private:
    Note note(const Node& element) {
        Note note;
        note.endnote = attrOf(element, "text:note-class") == "endnote";
        note.id = attrOr(element, "text:id");
        if (const Node* citation = childNamed(element, "text:note-citation")) {
            note.citation = fw::xml::textContent(*citation);
            note.label = attrText(*citation, "text:label");
        }
        // The local pointer hides the member function, hence this->. The same reader goes on, so
        // the note's nesting adds to the depth of its paragraph.
        if (const Node* body = childNamed(element, "text:note-body")) note.body = this->body(*body);
        return note;
    }

    const ReadingContext& context_;
    std::size_t depth_ = 0;
    std::vector<std::optional<std::string>> listStack_;
};

}  // namespace

Blocks parseBody(const Node& container, const ReadingContext& context) {
    return ContentReader(context).body(container);
}

Block parseBlock(const Node& element, const ReadingContext& context) { return ContentReader(context).block(element); }

// The temporary context lives until the end of the full expression, which covers the whole call.
// It has no keep document, so pointers in the result lead into the caller's tree.
Frame parseFrame(const Node& element) { return ContentReader(ReadingContext{}).frame(element); }

Table parseTable(const Node& element) {
    Table table;
    table.name = attrText(element, "table:name");
    table.styleName = attrText(element, "table:style-name");
    for (const Node* child : element.children) {
        if (!child->isElement()) continue;
        if (isNamed(child, "table:table-column")) {
            table.columns.push_back(Column{attrText(*child, "table:style-name"),
                                           attrText(*child, "table:default-cell-style-name"),
                                           repeatOf(*child, "table:number-columns-repeated")});
        } else if (isNamed(child, "table:table-row")) {
            table.rows.push_back(parseRow(*child));
        } else if (isNamed(child, "table:table-header-rows")) {
            for (const Node* row : child->children) {
                if (!isNamed(row, "table:table-row")) continue;
                table.rows.push_back(parseRow(*row));
                // Counts row elements, not repeats: a header row repeated three times adds 1.
                // Header and body rows share one vector in document order.
                ++table.headerRows;
            }
        } else if (!isNamed(child, "text:soft-page-break")) {
            table.extras.push_back(child);
        }
    }
    return table;
}

std::string textOf(const std::vector<Run>& runs) {
    std::string out;
    for (const Run& run : runs) {
        switch (run.kind) {
        // A span's text already includes its nested content, so its runs are not visited; a link's
        // text holds the target, so its runs are.
        case RunKind::Text:
        case RunKind::Span: out += run.text; break;
        case RunKind::Space: out.append(static_cast<std::size_t>(run.count), ' '); break;
        case RunKind::Tab: out += '\t'; break;
        case RunKind::LineBreak: out += '\n'; break;
        case RunKind::Link: out += textOf(run.runs); break;
        default: break;
        }
    }
    return out;
}

}  // namespace qor::odf
