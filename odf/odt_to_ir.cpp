/*
 * Walks a text document's blocks in order and builds IR nodes from them, recording a loss for most
 * content it leaves out. A visitor feeds top-level blocks to the converter's run, which flattens
 * sections, sends each piece through addFlat and hands finished nodes to the sink. Adjacent code
 * or quotation paragraphs gather in a SpecialRun, so a node may appear only when a later block, or
 * the end of the body, closes the run. Lists, items and table cells recurse through convertBlocks,
 * each call with a run of its own. The losses, the list depth and the outline numbering are shared
 * by the whole walk, so blocks must be converted once and in document order.
 */
#include "odf/odt_to_ir.h"

#include <algorithm>

#include "core/ir_build.h"
#include "fw/error.h"
#include "odf/odf_names.h"
#include "odf/odt_converter.h"

namespace qor::odf {

namespace {

// The blank belongs to the mark: a box not followed by a blank starts no task, and removing the
// mark removes the blank too.
constexpr std::string_view kBallotBox = "\u2610 ";         // unchecked task
constexpr std::string_view kBallotBoxChecked = "\u2612 ";  // checked task
constexpr int kMaxHeadingLevel = 6;

// "Preformatted_20_Text" reads as "preformatted text".
std::string displayName(std::string_view styleName) {
    std::string out;
    for (std::size_t i = 0; i < styleName.size(); ++i) {
        if (styleName.substr(i, 4) == "_20_") {
            out += ' ';
            // With the loop's own increment this passes the four characters of the escape. Other
            // escapes stay as they are.
            i += 3;
            continue;
        }
        char c = styleName[i];
        out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

// Sections are transparent: their blocks take their place.
void flattenInto(const Block& block, std::vector<const Block*>& out) {
    if (block.kind != BlockKind::Section) {
        out.push_back(&block);
        return;
    }
    for (const Block& child : block.children) flattenInto(child, out);
}

// Whether an IR list item holds nothing but headings and lists of such items
// (a numbered outline that wraps its headings in a list).
bool holdsOnlyHeadings(const Json& item) {
    bool any = false;
    for (const Json& child : item["children"].asArray()) {
        if (child["kind"] == Json("heading")) {
            any = true;
        } else if (child["kind"] == Json("list")) {
            for (const Json& inner : child["children"].asArray())
                if (!holdsOnlyHeadings(inner)) return false;
            any = any || !child["children"].asArray().empty();
        } else {
            return false;
        }
    }
    return any;
}

// Call it only on items that passed holdsOnlyHeadings: whatever is not a heading is taken for a
// list. Headings come out in document order, whatever their nesting.
void collectHeadings(const Json& item, Json::Array& out) {
    for (const Json& child : item["children"].asArray()) {
        if (child["kind"] == Json("heading")) out.push_back(child);
        else
            for (const Json& inner : child["children"].asArray()) collectHeadings(inner, out);
    }
}

// Linked runs and code runs are refused, so a box shown as a link or as code stays text.
bool isStartOfTask(const Json& run, std::string_view box) {
    return run["kind"] == Json("run") && run["link"].isNull() && run["code"] != Json(true) &&
           run["text"].isString() && run["text"].asString().starts_with(box);
}

// The text of a table-of-contents entry: text:s as blanks, tabs and breaks as
// one blank, white space collapsed and trimmed.
std::string entryText(const Node& element) {
    std::string raw;
    // An explicit stack instead of recursion, so deeply nested markup cannot exhaust the call
    // stack.
    std::vector<const Node*> stack{&element};
    while (!stack.empty()) {
        const Node* node = stack.back();
        stack.pop_back();
        if (node->isText()) {
            raw += node->value();
        } else if (isNamed(node, "text:s")) {
            auto count = intAttr(*node, "text:c");
            raw.append(static_cast<std::size_t>(count && *count > 1 ? std::min<std::int64_t>(*count, kMaxSpaceRun) : 1), ' ');
        } else if (isNamed(node, "text:tab") || isNamed(node, "text:line-break")) {
            raw += ' ';
        } else {
            // Pushed last to first, so that the first child is popped first and the text keeps
            // document order.
            for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(*it);
        }
    }
    std::string out;
    for (char c : raw) {
        bool white = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (white) {
            // A blank is added only after a non-blank, which drops leading white space and leaves
            // at most one blank at the end for the line after the loop to remove. " 1 \t Intro "
            // gives "1 Intro".
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace

OdtConverter::OdtConverter(const TextDocument& document, bool toc)
    : document_(document), toc_(toc),
      outline_([&]() -> const Node* {
          if (!document.opened.styles) return nullptr;
          for (const Node* style : document.opened.styles->styles)
              if (isNamed(style, "text:outline-style")) return style;
          return nullptr;
      }()) {
    // Every automatic style, also those the reader captured whole: the
    // records that named those no longer name them, and the body need not
    // be read first to know which they are.
    for (const Node* style : document.automaticStyles) {
        if (!isNamed(style, "style:style")) continue;
        formatTest_.add(*style);
        if (auto parent = attrOf(*style, "style:parent-style-name"))
            autoParents_.emplace(std::string(attrOr(*style, "style:name")), std::string(*parent));
    }
    if (const auto& styles = document.opened.styles) {
        for (const auto* group : {&styles->styles, &styles->automaticStyles})
            for (const Node* style : *group)
                if (isNamed(style, "style:style")) formatTest_.add(*style);
    }
}

void OdtConverter::loss(std::string code, std::string detail) { losses_.push_back({std::move(code), std::move(detail)}); }

core::Conversion OdtConverter::run(const BodyBlocks& body, const core::BlockSink& sink) {
    // Kept across top-level blocks, so that code lines arriving as separate paragraphs still join
    // into one block.
    SpecialRun run;
    Json::Array out;
    auto handOn = [&] {
        for (Json& converted : out) sink(std::move(converted));
        out.clear();
    };
    body([&](const Block& block) {
        std::vector<const Block*> flat;
        flattenInto(block, flat);
        // Converted within the visit: the pointers in `flat` lead into `block`, which the visitor
        // may free when the call returns.
        for (const Block* piece : flat) addFlat(*piece, false, run, out);
        handOn();
    });
    // A run that reaches the end of the body has no following block to close it; without this its
    // text would be lost.
    closeRun(run, out);
    handOn();
    // The children went to the sink, so the document is empty. The losses are moved out, so a
    // converter serves one run.
    return {core::doc({}), std::move(losses_)};
}

// ---------------------------------------------------------------- block pass

bool OdtConverter::isSpecialName(std::string_view styleName, std::string_view wanted) const {
    // `wanted` must be in lower case with plain blanks, since that is the form displayName gives.
    return displayName(styleName) == wanted;
}

OdtConverter::Special OdtConverter::specialOf(const Block& block) const {
    if (block.kind != BlockKind::Paragraph || !block.styleName) return Special::None;
    auto classify = [&](std::string_view name) {
        if (isSpecialName(name, "preformatted text")) return Special::Code;
        if (isSpecialName(name, "quotations")) return Special::Quote;
        if (isSpecialName(name, "horizontal line")) return Special::Rule;
        return Special::None;
    };
    Special own = classify(*block.styleName);
    if (own != Special::None) return own;
    // One step up, through automatic styles only: a paragraph styled "P1" whose parent is
    // "Preformatted_20_Text" is code. The paragraph's own name was tried first and wins.
    auto parent = autoParents_.find(*block.styleName);
    return parent == autoParents_.end() ? Special::None : classify(parent->second);
}

Json::Array OdtConverter::convertBlocks(const Blocks& source, bool insideList) {
    std::vector<const Block*> flat;
    for (const Block& block : source) flattenInto(block, flat);
    SpecialRun run;
    Json::Array out;
    for (const Block* block : flat) addFlat(*block, insideList, run, out);
    closeRun(run, out);
    return out;
}

void OdtConverter::addFlat(const Block& block, bool insideList, SpecialRun& run, Json::Array& out) {
    Special special = specialOf(block);
    // Closing before the block is converted puts the finished run ahead of it in `out`.
    if (special != run.special) closeRun(run, out);
    if (special == Special::Code) {
        std::string line = codeLine(block);
        run.anyCode = run.anyCode || !line.empty();
        // run.special still holds the previous block's kind here, so the first line gets no
        // newline before it. Lines "a", "" and "b" give "a\n\nb".
        if (run.special == Special::Code) run.code += '\n';
        run.code += line;
    } else if (special == Special::Quote) {
        Json::Array content = inlines(block);
        // An empty quotation paragraph adds nothing but does not end the run, so the quotations
        // around it share one blockquote.
        if (!content.empty()) run.quoted.push_back(core::paragraph(std::move(content)));
    } else if (special == Special::Rule) {
        Json::Array content = inlines(block);
        // A rule paragraph that holds content becomes an ordinary paragraph, so its text is kept.
        out.push_back(content.empty() ? core::node("hr") : core::paragraph(std::move(content)));
    } else {
        convertBlock(block, insideList, out);
    }
    // Set last, because the tests above need the previous kind. Rules are not remembered, as they
    // never join.
    run.special = special == Special::Code || special == Special::Quote ? special : Special::None;
}

void OdtConverter::closeRun(SpecialRun& run, Json::Array& out) {
    // Code made only of empty lines is dropped: three of them leave "\n\n" in run.code, but
    // anyCode stays false.
    if (run.special == Special::Code && run.anyCode) out.push_back(core::codeBlock(std::move(run.code)));
    if (run.special == Special::Quote && !run.quoted.empty())
        out.push_back(core::node("blockquote", Json::object(), std::move(run.quoted)));
    // Resets the moved-from members too, so the next run starts empty.
    run = {};
}

void OdtConverter::convertBlock(const Block& block, bool insideList, Json::Array& out) {
    switch (block.kind) {
    case BlockKind::Heading: out.push_back(heading(block)); return;
    case BlockKind::Paragraph: {
        Json::Array content = inlines(block);
        // Paragraphs without inline content leave no node and no loss.
        if (!content.empty()) out.push_back(core::paragraph(std::move(content)));
        return;
    }
    case BlockKind::List:
        for (Json& converted : list(block, insideList)) out.push_back(std::move(converted));
        return;
    case BlockKind::Table: out.push_back(table(*block.table)); return;
    case BlockKind::SoftPageBreak: loss("block/dropped", "text:soft-page-break"); return;
    case BlockKind::Section: return;  // flattened before
    case BlockKind::Unknown: break;
    }
    // The element may be null. The table-of-contents name can only come from a real element, so
    // tableOfContents may dereference it.
    std::string_view name = block.element ? block.element->name() : "unknown";
    if (toc_ && name == "text:table-of-content") {
        tableOfContents(block, out);
        return;
    }
    if (name == "draw:frame" || name == "draw:image") loss("image/unresolved", std::string(name));
    else loss("block/dropped", std::string(name));
}

// Gives one plain paragraph per non-empty entry, the index title's included, in document order.
// Links and formatting are lost, and other children of the index body are skipped without a loss.
void OdtConverter::tableOfContents(const Block& block, Json::Array& out) {
    const Node* body = childNamed(*block.element, "text:index-body");
    if (!body) return;
    auto entry = [&](const Node& paragraph) {
        std::string text = entryText(paragraph);
        if (!text.empty()) out.push_back(core::paragraph({core::run(std::move(text))}));
    };
    for (const Node* child : body->children) {
        if (isNamed(child, "text:p") || isNamed(child, "text:h")) entry(*child);
        else if (isNamed(child, "text:index-title"))
            for (const Node* inner : child->children)
                if (isNamed(inner, "text:p") || isNamed(inner, "text:h")) entry(*inner);
    }
}

Json OdtConverter::heading(const Block& block) {
    std::optional<std::string> label;
    // Headings inside a list neither take an outline label nor advance the outline numbering.
    if (listDepth_ == 0)
        label = outline_.next(block.outlineLevel, block.listHeader, block.restartNumbering, block.startValue);
    Json::Array content;
    if (label) content.push_back(core::run(*label + " "));
    for (Json& inline_ : inlines(block)) content.push_back(std::move(inline_));
    std::int64_t level = block.outlineLevel;
    // Outline level 8 becomes heading level 6 with the loss detail "8". The numbering above has
    // already used the unclamped level.
    if (level > kMaxHeadingLevel) {
        loss("heading/level-clamped", std::to_string(level));
        level = kMaxHeadingLevel;
    }
    return core::heading(static_cast<int>(level), std::move(content));
}

// Returns one list node, or, for an outermost list with items that hold only headings, those
// headings lifted out with the remaining items in lists between them. Unresolved numbering counts
// as unordered.
Json::Array OdtConverter::list(const Block& block, bool insideList) {
    bool ordered = block.ordered.value_or(false);
    if (!block.ordered) loss("list/numbering-unresolved", block.styleName.value_or("(unstyled)"));
    // Raised while the items convert, so that heading() knows it is inside a list.
    ++listDepth_;
    Json::Array items;
    for (const ListItem& item : block.items) items.push_back(listItem(item));
    --listDepth_;
    Json::Array out;
    // A nested list stays whole, because the outermost list looks through it with
    // holdsOnlyHeadings and lifts its headings itself.
    if (insideList || std::none_of(items.begin(), items.end(), holdsOnlyHeadings)) {
        out.push_back(core::node("list", Json::Object{{"ordered", ordered}}, std::move(items)));
        return out;
    }
    Json::Array pending;
    auto flush = [&] {
        if (!pending.empty()) out.push_back(core::node("list", Json::Object{{"ordered", ordered}}, std::move(pending)));
        pending.clear();
    };
    // Items text, text, heading, text give a list of two, the heading, then a list of one.
    // Flushing before the headings keeps that order.
    for (Json& item : items) {
        if (!holdsOnlyHeadings(item)) {
            pending.push_back(std::move(item));
            continue;
        }
        flush();
        collectHeadings(item, out);
    }
    flush();
    return out;
}

Json OdtConverter::listItem(const ListItem& item) {
    Json::Array blocks = convertBlocks(item.children, true);
    std::optional<core::Task> task;
    // Only the first run of a leading paragraph can carry the task box.
    if (!blocks.empty() && blocks.front()["kind"] == Json("paragraph")) {
        Json& paragraph = blocks.front();
        for (std::string_view box : {kBallotBox, kBallotBoxChecked}) {
            const Json::Array& runs = paragraph["children"].asArray();
            if (runs.empty() || !isStartOfTask(runs.front(), box)) continue;
            // A copy, since `runs` refers to the very children that are replaced below.
            Json::Array rest = runs;
            std::string text = rest.front()["text"].asString().substr(box.size());
            if (text.empty()) rest.erase(rest.begin());
            else rest.front().set("text", text);
            core::childrenOf(paragraph) = std::move(rest);
            task = box == kBallotBox ? core::Task::Unchecked : core::Task::Checked;
            break;
        }
    }
    return core::listItem(std::move(blocks), task);
}

Json OdtConverter::table(const Table& source) {
    Json::Array rows;
    std::uint64_t cells = 0;
    bool truncated = false;
    // A repeat of 5000 gives 1000 copies and a loss with the detail "5000"; a repeat of 0 gives
    // none.
    auto capped = [&](std::uint64_t repeated) {
        if (repeated <= kMaxTableRepeat) return repeated;
        loss("table/repeat-capped", std::to_string(repeated));
        return kMaxTableRepeat;
    };
    for (std::size_t r = 0; r < source.rows.size() && !truncated; ++r) {
        const Row& row = source.rows[r];
        Json::Array rowCells;
        for (const Cell& cell : row.cells) {
            if (cell.covered) continue;
            // Converted once and then copied, so losses inside a repeated cell are recorded once.
            // A list in a cell counts as outermost, even if the table itself stands in a list.
            Json converted = core::node("cell", Json::object(), convertBlocks(cell.children, false));
            for (std::uint64_t n = capped(cell.repeated); n > 0; --n) rowCells.push_back(converted);
        }
        // `r` counts source rows, not copies, so each copy of a repeated header row is a header
        // too.
        Json node = core::node("row", Json::Object{{"header", r < source.headerRows}}, std::move(rowCells));
        for (std::uint64_t n = capped(row.repeated); n > 0; --n) {
            // Counted before the row is added, so a row that would pass the limit is left out
            // whole. With 1000 cells a row, 100 copies reach 100000 and the next one ends the
            // table.
            cells += node["children"].asArray().size();
            if (cells > kMaxTableCells) {
                loss("table/truncated", source.name.value_or("table"));
                truncated = true;
                break;
            }
            rows.push_back(node);
        }
    }
    return core::node("table", Json::object(), std::move(rows));
}

// The paragraph's text with blanks, tabs and breaks kept as they are, unlike entryText. Character
// formatting and link targets are lost without a loss; frames, notes and other elements record
// one.
std::string OdtConverter::codeLine(const Block& paragraph) {
    std::string line;
    // The lambda takes itself as a parameter so that it can recurse into the runs of a link.
    auto append = [&](const std::vector<Run>& runs, auto& self) -> void {
        for (const Run& run : runs) {
            switch (run.kind) {
            case RunKind::Text:
            case RunKind::Span: line += run.text; break;
            case RunKind::Space: line.append(static_cast<std::size_t>(run.count), ' '); break;
            case RunKind::Tab: line += '\t'; break;
            case RunKind::LineBreak: line += '\n'; break;
            case RunKind::Link: self(run.runs, self); break;
            case RunKind::Frame: loss("inline/dropped", "draw:frame"); break;
            case RunKind::Note: loss("inline/dropped", "text:note"); break;
            case RunKind::Element: loss("inline/dropped", std::string(run.element->name())); break;
            }
        }
    };
    append(paragraph.runs, append);
    for (const Node* extra : paragraph.extras) loss("inline/dropped", std::string(extra->name()));
    return line;
}

namespace {

bool includesToc(const Json& options) {
    bool toc = false;
    if (const Json* include = options.isObject() ? options.find("include") : nullptr; include && !include->isNull()) {
        if (!include->isArray()) throw fw::Error("radoz: bad odt include");
        std::set<std::string> seen;
        for (const Json& name : include->asArray()) {
            // A repeated "toc" fails like an unknown name, because the insert reports a duplicate.
            if (!name.isString() || name.asString() != "toc" || !seen.insert(name.asString()).second)
                throw fw::Error("radoz: bad odt include");
        }
        // Only "toc" gets past the check, so a non-empty set means it was asked for; an empty
        // array leaves it off.
        toc = !seen.empty();
    }
    return toc;
}

}  // namespace

core::Conversion odtToIr(const TextDocument& document, const Json& options) {
    // Reading a pending body changes the document, which this const overload cannot do.
    if (document.pendingBody) throw fw::Error("radoz: the ODT body is still to be read; convert the document as its owner");
    return core::collectingBlocks([&](const core::BlockSink& sink) {
        return OdtConverter(document, includesToc(options)).run([&](const auto& visit) {
            for (const Block& block : document.body) visit(block);
        }, sink);
    });
}

core::Conversion odtToIrOwned(TextDocument&& document, const Json& options) {
    // The named parameter is an lvalue here, so the call picks the overload with a sink, which
    // empties the document's body.
    return core::collectingBlocks([&](const core::BlockSink& sink) { return odtToIr(document, options, sink); });
}

core::Conversion odtToIr(TextDocument& document, const Json& options, const core::BlockSink& sink) {
    // Checked before the body is read, so bad options throw while the document is still untouched.
    bool toc = includesToc(options);
    return OdtConverter(document, toc).run([&](const auto& visit) {
        readBody(document, [&](Block&& block) { visit(block); });
    }, sink);
}

}  // namespace qor::odf
