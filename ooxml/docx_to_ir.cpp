/*
 * Walks the document model's blocks and turns them into the IR's JSON nodes, collecting a loss for
 * content it drops or degrades. flatten breaks up content controls into entries, and convertEntry
 * sends each paragraph or table to its conversion. A Scope holds what is still open in one
 * container: a list, a quote, a pending drop cap and queued text boxes. These have to be closed or
 * flushed before the Scope's output is complete. Finished top-level blocks go to the sink once no
 * list or quote is open, so the body can be streamed. Table cells and text boxes run through
 * convertBlocks with a Scope of their own.
 */
#include "ooxml/docx_to_ir.h"

#include <algorithm>

#include "core/ir.h"
#include "ooxml/docx_body.h"
#include "ooxml/docx_converter.h"
#include "ooxml/docx_reader.h"
#include "ooxml/docx_scripts.h"
#include "ooxml/ooxml_text.h"

namespace qor::ooxml::docx {

namespace {

// The names stand in lower case because isMonospace lowers the font name before it compares; an
// entry with a capital letter would never match.
constexpr std::string_view kMonospaceFonts[] = {
    "consolas",   "courier new",      "courier",         "lucida console", "liberation mono", "dejavu sans mono",
    "source code pro", "cascadia code", "cascadia mono", "menlo",          "monaco",          "fira code",
    "fira mono",  "jetbrains mono",   "roboto mono",     "ubuntu mono",    "noto sans mono",  "noto mono"};

// Word shapes, groups and canvases by the namespace their graphic data names.
constexpr std::pair<std::string_view, std::string_view> kWordShapes[] = {
    {"http://schemas.microsoft.com/office/word/2010/wordprocessingShape", "wps:wsp"},
    {"http://schemas.microsoft.com/office/word/2010/wordprocessingGroup", "wpg:wgp"},
    {"http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas", "wpc:wpc"}};

// Both marks take four bytes in UTF-8, three for the box and one for the blank. addListItem relies
// on this when it cuts either one off by the length of kBallotBox.
constexpr std::string_view kBallotBox = "\u2610 ";         // unchecked task
constexpr std::string_view kBallotBoxChecked = "\u2612 ";  // checked task

// Strips blanks and tabs only; line feeds and non-breaking spaces stay.
std::string trimAscii(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return std::string(text);
}

// The whole name has to match, not a part of it: " Courier New" is trimmed and lowered to "courier
// new" and matches, while "Courier New Bold" does not. A missing font counts as proportional.
bool isMonospace(const std::optional<std::string>& name) {
    if (!name) return false;
    std::string font = lowerAscii(trimAscii(*name));
    return std::find(std::begin(kMonospaceFonts), std::end(kMonospaceFonts), font) != std::end(kMonospaceFonts);
}

// A visible border side: present and not "none" or "nil".
bool drawnSide(const fw::xml::Node& borders, std::string_view side) {
    const fw::xml::Node* line = fw::xml::findChild(borders, side);
    if (!line) return false;
    // A side without w:val counts as drawn, since an empty optional differs from both strings.
    auto style = line->attr("w:val");
    return style != "none" && style != "nil";
}

// A VML rectangle Word and common converters draw a horizontal line with.
bool holdsHorizontalLine(const fw::xml::Node& root) {
    // An explicit stack in place of recursion, so deeply nested markup can't exhaust the call
    // stack. The order of the visit doesn't matter, as one match is enough.
    std::vector<const fw::xml::Node*> stack{&root};
    while (!stack.empty()) {
        const fw::xml::Node* node = stack.back();
        stack.pop_back();
        if (!node->isElement()) continue;
        if (node->name() == "v:rect" && node->attr("o:hr") == "t") return true;
        stack.insert(stack.end(), node->children.begin(), node->children.end());
    }
    return false;
}

// Whether every raw element of the paragraph's runs is a horizontal line,
// with at least one.
bool onlyHorizontalLines(const std::vector<Inline>& inlines, bool& found) {
    // The result alone isn't enough: it is also true for a paragraph with no raw element at all,
    // so the caller must start `found` at false and test both. Text items are passed over here
    // because isRuleParagraph has already made sure that the paragraph yields no content.
    for (const Inline& item : inlines) {
        if (item.kind != InlineKind::Run) {
            if (!onlyHorizontalLines(item.children, found)) return false;
            continue;
        }
        for (const RunItem& runItem : item.items) {
            // One drawing, or one raw element that isn't a rule, settles the answer for the whole
            // paragraph.
            if (runItem.kind == RunItemKind::Drawing) return false;
            if (runItem.kind != RunItemKind::Unknown) continue;
            if (runItem.node->name() != "w:pict" || !holdsHorizontalLine(*runItem.node)) return false;
            found = true;
        }
    }
    return true;
}

// w:framePr also describes ordinary frames, so the attribute has to be there and differ from
// "none" before the paragraph counts as a drop cap.
bool isDropCap(const ParaProps* pPr) {
    const fw::xml::Node* frame = pPr ? pPr->extra("w:framePr") : nullptr;
    auto dropCap = frame ? frame->attr("w:dropCap") : std::nullopt;
    return dropCap && *dropCap != "none";
}

// A line break of the text-wrapping kind; page and column breaks are layout.
bool isLineBreak(const RunItem& item) {
    // A break without a kind is a text-wrapping one, the default in WordprocessingML.
    return item.kind == RunItemKind::Break && (!item.breakKind || *item.breakKind == "textWrapping");
}

// Recognised by the building-block gallery in the control's properties, not by paragraph styles or
// by a TOC field, so a table of contents outside such a control is converted as ordinary
// paragraphs.
bool isTableOfContents(const Block& sdt) {
    if (!sdt.sdtProps) return false;
    for (const fw::xml::Node* extra : sdt.sdtProps->extras) {
        if (extra->name() != "w:docPartObj") continue;
        const fw::xml::Node* gallery = fw::xml::findChild(*extra, "w:docPartGallery");
        if (gallery && gallery->attr("w:val") == "Table of Contents") return true;
    }
    return false;
}

// These names end up as the detail of "block/dropped" losses, so changing one changes the reported
// output.
const char* blockTypeName(const Block& block) {
    switch (block.kind) {
    case BlockKind::Paragraph: return "paragraph";
    case BlockKind::Table: return "table";
    case BlockKind::BlockSdt: return "blockSdt";
    case BlockKind::OMathPara: return "oMathPara";
    case BlockKind::Marker: return "marker";
    case BlockKind::AltChunk: return "altChunk";
    }
    return "unknown";
}

// The style id with a blank between a lower-case letter and a following
// upper-case one, lower-cased: IntenseQuote reads as "intense quote".
std::string spacedStyleId(std::string_view id) {
    std::string out;
    for (std::size_t i = 0; i < id.size(); ++i) {
        // Only a lower-case letter followed by an upper-case one gets a blank: "BlockText" gives
        // "block text", but "Heading1" gives "heading1" and "HTMLCode" gives "htmlcode".
        if (i > 0 && id[i] >= 'A' && id[i] <= 'Z' && id[i - 1] >= 'a' && id[i - 1] <= 'z') out += ' ';
        out += id[i];
    }
    return lowerAscii(out);
}

// Linked and code runs are left out, so a ballot box inside a link or in monospace text stays text
// and doesn't turn the list item into a task.
bool isTextRun(const Json& node) {
    return node["kind"] == Json("run") && node["link"].isNull() && node["code"] != Json(true);
}

}  // namespace

// Footnotes and endnotes number their ids separately, so the key pairs the kind with the id:
// footnote 2 and endnote 2 stay apart. If an id occurs twice within one kind, the later note wins.
// The map points into the model, which therefore has to outlive the converter.
Converter::Converter(const DocxModel& model, bool toc, bool layout)
    : model_(model), styles_(model), toc_(toc), layout_(layout) {
    for (bool endnote : {false, true}) {
        const auto& notes = endnote ? model.endnotes : model.footnotes;
        if (!notes) continue;
        for (const Note& note : *notes) notes_[{endnote, std::to_string(note.id)}] = &note;
    }
}

void Converter::loss(std::string code, std::string detail) {
    losses_.push_back({std::move(code), std::move(detail)});
}

void Converter::lossOnce(std::string code, std::string detail) {
    // emplace gets the strings as lvalues and copies them, so they are still whole when they are
    // moved into loss afterwards.
    if (onceLosses_.emplace(code, detail).second) loss(std::move(code), std::move(detail));
}

// Pulls top-level blocks from `body` and pushes finished nodes to `sink`. The returned document
// node therefore holds no blocks; the sink has received them in order. The losses are those of
// flattening first, then those of the conversion.
core::Conversion Converter::run(const BodyBlocks& body, const core::BlockSink& sink) {
    Scope scope;
    // What the body's tables of contents drop comes first, as if the whole
    // body were looked through before it is converted.
    std::vector<core::Loss> flattened;
    // Clearing `out` after the hand-over keeps memory bounded by the longest open list or quote,
    // not by the whole body.
    auto handOn = [&] {
        for (Json& block : scope.out) sink(std::move(block));
        scope.out.clear();
    };
    body([&](const Block& block) {
        // Takes the whole top-level block before flatten can drop it or break it up.
        sections_ += sectionEnds(block);
        // Entries point into `block`, which may be gone once this callback returns, so they are
        // converted right here and never kept for the next block.
        std::vector<Entry> entries;
        flatten(block, entries, false, flattened);
        for (const Entry& entry : entries) {
            convertEntry(scope, entry);
            // While a list or quote is open it isn't in `out` yet, so flushing now would put a
            // text box ahead of the list it is anchored in. closeList and closeQuote flush the
            // boxes instead.
            if (!scope.list && !scope.quote) flushTextBoxes(scope);
        }
        // An open list or quote may go on in the next top-level block, so nothing is handed on
        // until it closes.
        if (!scope.list && !scope.quote) handOn();
    });
    // The drop cap goes first, since flushing it can close a list or quote and append a paragraph.
    // Text boxes go last so that they follow the content they were anchored in.
    flushDropCap(scope);
    closeList(scope);
    closeQuote(scope);
    flushTextBoxes(scope);
    handOn();
    Json document = core::doc({});
    if (layout_) addLayout(document);
    flattened.insert(flattened.end(), std::make_move_iterator(losses_.begin()), std::make_move_iterator(losses_.end()));
    return {std::move(document), std::move(flattened)};
}

// ---------------------------------------------------------------- blocks

void Converter::flatten(const Block& block, std::vector<Entry>& out, bool insideToc, std::vector<core::Loss>& losses) {
    // Content controls disappear and their children take their place, at any depth. A table of
    // contents is dropped with one loss unless it was asked for; when kept, its paragraphs become
    // plain text entries without a block. `insideToc` passes down through nested controls, so an
    // inner one isn't tested or reported again.
    if (block.kind == BlockKind::BlockSdt) {
        bool toc = !insideToc && isTableOfContents(block);
        if (toc && !toc_) {
            losses.push_back({"block/dropped", "toc"});
            return;
        }
        for (const Block& child : block.children) flatten(child, out, insideToc || toc, losses);
    } else if (insideToc) {
        if (block.kind == BlockKind::Marker) return;
        if (block.kind != BlockKind::Paragraph) {
            losses.push_back({"block/dropped", blockTypeName(block)});
            return;
        }
        // Links, tabs and formatting of the line are reduced to text with its white space
        // collapsed; lines left empty yield no entry.
        std::string text = collapseWhite(toText(Body{block}));
        if (!text.empty()) out.push_back({nullptr, std::move(text)});
    } else {
        out.push_back({&block, {}});
    }
}

// Converts a nested body, such as a table cell or text box, in a fresh Scope, so its lists, quotes
// and text boxes can't run into those of the surrounding text. Flattening losses go straight to
// losses_ here, in the order they occur.
Json::Array Converter::convertBlocks(const Body& blocks) {
    std::vector<Entry> entries;
    for (const Block& block : blocks) flatten(block, entries, false, losses_);
    Scope scope;
    for (const Entry& entry : entries) {
        convertEntry(scope, entry);
        if (!scope.list && !scope.quote) flushTextBoxes(scope);
    }
    flushDropCap(scope);
    closeList(scope);
    closeQuote(scope);
    flushTextBoxes(scope);
    return std::move(scope.out);
}

void Converter::convertEntry(Scope& scope, const Entry& entry) {
    // An entry without a block is a line of a kept table of contents. It ends whatever is open, so
    // contents lines never become part of a list or quote.
    if (!entry.block) {
        flushDropCap(scope);
        closeQuote(scope);
        closeList(scope);
        scope.out.push_back(core::paragraph({core::run(entry.tocText)}));
        return;
    }
    const Block& block = *entry.block;
    // Returning before anything is closed lets a marker stand between two list items or quote
    // paragraphs without splitting them.
    if (block.kind == BlockKind::Marker) return;
    bool quote = false;
    // A paragraph with numbering of its own is a list item even in a quote style. convertParagraph
    // makes the same choice by leaving `kind` empty, and the two tests have to agree, or a quote
    // would be closed or left open at the wrong paragraph.
    if (block.kind == BlockKind::Paragraph && !(block.pPr && block.pPr->numPr)) {
        std::string kind = kindName(block.pPr ? &*block.pPr : nullptr);
        quote = kind == "block text" || kind == "quote" || kind == "intense quote";
    }
    // A table or other block can't begin with the pending letter, so the letter is put out before
    // it.
    if (block.kind != BlockKind::Paragraph) flushDropCap(scope);
    if (!quote) closeQuote(scope);
    if (block.kind == BlockKind::Paragraph) {
        convertParagraph(scope, block);
    } else if (block.kind == BlockKind::Table) {
        convertTable(scope, block);
    } else {
        closeList(scope);
        loss("block/dropped", blockTypeName(block));
    }
}

// The lower-cased style name decides, so a localised or renumbered style id still works. Without a
// known name the id itself is spaced out. Paragraphs without a style give an empty string.
std::string Converter::kindName(const ParaProps* pPr) const {
    if (!pPr || !pPr->pStyle) return {};
    if (const std::string* name = styles_.styleName(*pPr->pStyle)) return *name;
    return spacedStyleId(*pPr->pStyle);
}

// The style id is tried before the name: "Heading2" gives 2 whatever its name is, and an id such
// as "berschrift3" gives 3 when its name is "heading 3". Levels beyond 6 give 0, that is no
// heading. As `kind` is empty for a paragraph with numbering of its own, such a paragraph can be a
// heading by its id only.
int Converter::headingLevel(const ParaProps* pPr, const std::string& kind) const {
    if (!pPr || !pPr->pStyle) return 0;
    std::string id = lowerAscii(*pPr->pStyle);
    if (id.size() == 8 && id.starts_with("heading") && id[7] >= '1' && id[7] <= '6') return id[7] - '0';
    if (kind.size() == 9 && kind.starts_with("heading ") && kind[8] >= '1' && kind[8] <= '6') return kind[8] - '0';
    if (kind == "title") return 1;
    return 0;
}

// Numbering from the paragraph's own properties over its style chain's:
// "List Bullet" and the like number their paragraphs through the style.
std::optional<NumPr> Converter::numberingOf(const ParaProps* pPr) const {
    const std::optional<NumPr>& own = pPr ? pPr->numPr : std::nullopt;
    // Looks up one member at a time along the style chain, so numbering id and level may come from
    // different styles.
    auto inherited = [&](auto member) {
        return styles_.paragraphProperty<std::int64_t>(pPr ? pPr->pStyle : std::nullopt,
                                                       [member](const ParaProps& props) -> std::optional<std::int64_t> {
                                                           return props.numPr ? (*props.numPr).*member : std::nullopt;
                                                       });
    };
    std::optional<std::int64_t> numId = own && own->numId ? own->numId : inherited(&NumPr::numId);
    // A paragraph with a numbering record of its own gets a result even if no id is found
    // anywhere; convertParagraph then treats it as a list item with an empty id.
    if (!own && !numId) return std::nullopt;
    // An own level 1 without an id, over a style that sets id 3, gives id 3 at level 1. An own id
    // of 0 is kept and hides the style's id, which is how a paragraph switches inherited numbering
    // off.
    return NumPr{own && own->ilvl ? own->ilvl : inherited(&NumPr::ilvl), numId};
}

// An empty paragraph that draws a horizontal line: a VML rule, or a bottom
// border and no other side.
bool Converter::isRuleParagraph(const Block& paragraph, const Json::Array& content) const {
    // `content` is what paragraphInlines made of the same paragraph, so any text, picture or held
    // drop cap rules out a line.
    if (!content.empty()) return false;
    bool found = false;
    if (onlyHorizontalLines(paragraph.inlines, found) && found) return true;
    const fw::xml::Node* borders = paragraph.pPr ? paragraph.pPr->extra("w:pBdr") : nullptr;
    return borders && drawnSide(*borders, "w:bottom") && !drawnSide(*borders, "w:top") &&
           !drawnSide(*borders, "w:left") && !drawnSide(*borders, "w:right");
}

// A drop-cap letter left without a paragraph to begin stands alone.
void Converter::flushDropCap(Scope& scope) {
    if (scope.dropCap.empty()) return;
    // The letter becomes a block of its own, so an open quote or list has to reach `out` first to
    // keep document order.
    closeQuote(scope);
    closeList(scope);
    scope.out.push_back(core::paragraph(std::move(scope.dropCap)));
    scope.dropCap.clear();
}

// Sorts a paragraph by precedence: drop cap, code, quote, horizontal rule style, then list item
// unless it is a heading or subtitle, and last heading, drawn rule or plain paragraph. Paragraphs
// that yield no node give their breaks to passBreaks.
void Converter::convertParagraph(Scope& scope, const Block& paragraph) {
    const ParaProps* pPr = paragraph.pPr ? &*paragraph.pPr : nullptr;
    bool ownNumbering = pPr && pPr->numPr;
    std::optional<NumPr> numPr = numberingOf(pPr);
    // Own numbering outranks the style, so the style-named kinds below can't claim the paragraph.
    std::string kind = ownNumbering ? std::string() : kindName(pPr);

    if (isDropCap(pPr)) {
        // paragraphInlines takes over any letter already held and returns it in front of the new
        // one, so storing the result back loses nothing when two drop caps follow each other. The
        // next paragraph that reads its inlines starts with them.
        Json::Array letter = paragraphInlines(scope, paragraph);
        for (Json& piece : letter) scope.dropCap.push_back(std::move(piece));
        return;
    }
    Breaks breaks = layout_ ? breaksOf(paragraph) : Breaks{};
    if (kind == "source code") {
        // Code text is built by codeText without paragraphInlines, so the pending letter would
        // otherwise skip over this block and land in a later paragraph.
        flushDropCap(scope);
        closeList(scope);
        dropBreaks("codeBlock", breaks);
        std::string text = codeText(paragraph);
        if (!text.empty()) scope.out.push_back(core::codeBlock(std::move(text)));
        return;
    }
    if (kind == "block text" || kind == "quote" || kind == "intense quote") {
        closeList(scope);
        Json::Array content = paragraphInlines(scope, paragraph);
        // An empty quote paragraph adds nothing but leaves the quote open, so quote paragraphs
        // before and after it share one blockquote.
        if (content.empty()) {
            passBreaks(breaks);
            return;
        }
        dropBreaks("blockquote", breaks);
        Json node = core::paragraph(std::move(content));
        if (layout_) node.set("align", alignOf(pPr));
        if (!scope.quote) scope.quote.emplace();
        scope.quote->push_back(std::move(node));
        return;
    }
    if (kind == "horizontal rule") {
        closeList(scope);
        Json::Array content = paragraphInlines(scope, paragraph);
        // The style name alone makes a rule only when the paragraph is empty; with content it
        // stays a paragraph so that nothing is lost.
        if (content.empty()) {
            passBreaks(breaks);
            scope.out.push_back(core::node("hr"));
            return;
        }
        Json node = core::paragraph(std::move(content));
        if (layout_) node.set("align", alignOf(pPr));
        placeBreaks(node, breaks);
        scope.out.push_back(std::move(node));
        return;
    }

    int level = headingLevel(pPr, kind);
    bool subtitle = !ownNumbering && kind == "subtitle";
    // A missing id passes this test, since an empty optional differs from 0; only an explicit 0
    // takes the paragraph out of lists. A numbered heading has a level and stays a heading.
    if (!subtitle && !level && numPr && numPr->numId != 0) {
        Json::Array content = paragraphInlines(scope, paragraph);
        std::optional<Json> node;
        // An empty item still goes to addListItem, so that it counts in an ordered list.
        if (content.empty()) {
            passBreaks(breaks);
        } else {
            node = core::paragraph(std::move(content));
            if (layout_) node->set("align", alignOf(pPr));
            placeBreaks(*node, breaks);
        }
        addListItem(scope, *numPr, std::move(node));
        return;
    }
    closeList(scope);
    Json::Array content = paragraphInlines(scope, paragraph);
    // The IR node for a subtitle is a plain paragraph; the loss records the style it had. pPr
    // can't be null here, because the kind came from its style.
    if (subtitle) loss("heading/subtitle-degraded", pPr->pStyle.value_or(""));
    // Comes before the test for empty content, which would discard the paragraph that draws the
    // line.
    if (!level && !numPr && isRuleParagraph(paragraph, content)) {
        passBreaks(breaks);
        scope.out.push_back(core::node("hr"));
        return;
    }
    // An empty heading is kept as a heading without content; only empty plain paragraphs vanish.
    if (!level && content.empty()) {
        passBreaks(breaks);
        return;
    }
    Json node = level ? core::heading(level, std::move(content)) : core::paragraph(std::move(content));
    if (layout_) node.set("align", alignOf(pPr));
    placeBreaks(node, breaks);
    scope.out.push_back(std::move(node));
}

// Appends an item to the open list or starts a new one. Items are stored flat with their level and
// numbering id; closeList nests them.
void Converter::addListItem(Scope& scope, const NumPr& numPr, std::optional<Json> content) {
    std::string id = numPr.numId ? std::to_string(*numPr.numId) : std::string();
    // A missing level counts as 0, and values outside 0 to kMaxListLevel are pulled to the nearer
    // end.
    std::int64_t level = std::clamp<std::int64_t>(numPr.ilvl.value_or(0), 0, kMaxListLevel);
    // Another numbering id starts a new list only at or above the level the list began with. After
    // id 1 at level 0, id 2 at level 1 joins as a nested list, while id 2 at level 0 closes the
    // list and opens another.
    if (!scope.list || (id != scope.list->id && level <= scope.list->firstLevel)) {
        closeList(scope);
        scope.list.emplace();
        scope.list->id = id;
        scope.list->firstLevel = level;
    }
    // `reported` belongs to the open list, so an undefined id is recorded once per list and not
    // once per item.
    if (!styles_.listKind(id, level).resolved && scope.list->reported.insert(id).second)
        loss("list/numbering-unresolved", "numId " + id);

    Json::Array blocks;
    std::optional<core::Task> task;
    if (content) {
        // A leading ballot box marks a task item.
        Json::Array& inlines = core::childrenOf(*content);
        if (!inlines.empty() && isTextRun(inlines.front())) {
            const std::string& text = inlines.front()["text"].asString();
            if (text.starts_with(kBallotBox)) task = core::Task::Unchecked;
            else if (text.starts_with(kBallotBoxChecked)) task = core::Task::Checked;
            if (task) {
                // A copy, because `text` refers into the node that is changed or erased next. "☐
                // buy milk" leaves "buy milk"; a run holding only the box and its blank is removed
                // altogether.
                std::string rest = text.substr(kBallotBox.size());
                if (rest.empty()) inlines.erase(inlines.begin());
                else inlines.front().set("text", rest);
            }
        }
        blocks.push_back(std::move(*content));
    }
    scope.list->items.push_back({level, id, core::listItem(std::move(blocks), task)});
}

void Converter::closeList(Scope& scope) {
    if (!scope.list) return;
    scope.out.push_back(core::nestedList(scope.list->items, [&](const std::string& id, std::int64_t level) {
        // Ordered or bulleted is decided for each pair of id and level, so one list may mix both.
        return styles_.listKind(id, level).ordered;
    }));
    scope.list.reset();
    // Boxes queued by the items come right after the list. With a quote still open they wait for
    // closeQuote.
    if (!scope.quote) flushTextBoxes(scope);
}

void Converter::closeQuote(Scope& scope) {
    if (!scope.quote) return;
    scope.out.push_back(core::node("blockquote", Json::object(), std::move(*scope.quote)));
    scope.quote.reset();
    if (!scope.list) flushTextBoxes(scope);
}

// Converts the queued text boxes into blocks behind the text they were anchored in. Call it only
// when neither list nor quote is open, or the boxes would come before it.
void Converter::flushTextBoxes(Scope& scope) {
    while (!scope.textBoxes.empty()) {
        // The queue is taken over and emptied before the conversion, so each box is converted
        // once.
        std::vector<const fw::xml::Node*> queued = std::move(scope.textBoxes);
        scope.textBoxes.clear();
        // Text boxes lie in the model's kept elements, which outlive the
        // conversion: their blocks can point there.
        NodeKeeper inPlace = NodeKeeper::inPlace();
        for (const fw::xml::Node* box : queued) {
            dropBreaks("textBox");
            // Boxes nested in this one push further bodies while convertBlocks still reads this
            // body, so textBoxBodies_ has to keep references to its elements valid as it grows.
            textBoxBodies_.push_back(parseBlocks(*box, inPlace));
            for (Json& block : convertBlocks(textBoxBodies_.back())) scope.out.push_back(std::move(block));
        }
    }
}

// The list is closed even for a table without rows, so such a table still separates two lists.
// convertEntry has closed any quote by then.
void Converter::convertTable(Scope& scope, const Block& table) {
    closeList(scope);
    dropBreaks("table");
    if (table.rows.empty()) return;
    Json::Array rows;
    for (const Row& row : table.rows) {
        Json::Array cells;
        for (const Cell& cell : row.cells) cells.push_back(core::node("cell", Json::object(), convertBlocks(cell.children)));
        // Rows are all marked as body rows.
        rows.push_back(core::node("row", Json::Object{{"header", false}}, std::move(cells)));
    }
    scope.out.push_back(core::node("table", Json::object(), std::move(rows)));
}

// ---------------------------------------------------------------- inlines

Json::Array Converter::paragraphInlines(Scope& scope, const Block& paragraph) {
    static const std::optional<std::string> none;
    InlineSink sink{std::move(scope.dropCap), scope, paragraph.pPr ? paragraph.pPr->pStyle : none};
    // A moved-from array has no guaranteed content; clearing it makes sure the letter isn't put
    // out a second time.
    scope.dropCap.clear();
    convertInlines(sink, paragraph.inlines, Json());
    if (layout_) flushOpenField(sink);
    return std::move(sink.out);
}

// Walks nested inlines and appends to the sink; `link` is the target around them, or null.
// Insertions and moved-in text count as content while deletions and move sources are left out, so
// the result reads as if all tracked changes were accepted.
void Converter::convertInlines(InlineSink& sink, const std::vector<Inline>& items, const Json& link) {
    for (const Inline& item : items) {
        switch (item.kind) {
        case InlineKind::Run: convertRun(sink, item, link); break;
        case InlineKind::Hyperlink: {
            static const HyperlinkProps unknown;
            const HyperlinkProps& props = item.link ? *item.link : unknown;
            Json target = props.target ? relationshipTarget(*props.target) : Json();
            // The hyperlink's own target wins; only without one is its relationship id looked up.
            if (!props.target && props.rId) {
                auto known = model_.hyperlinks.find(*props.rId);
                if (known != model_.hyperlinks.end()) target = relationshipTarget(known->second.target);
            }
            if (target.isNull()) {
                Block text;
                text.inlines = item.children;
                loss("link/target-missing", paragraphText(text));
            }
            // An inner hyperlink replaces the outer target. One without a target keeps its text
            // and the link around it, if there is one.
            convertInlines(sink, item.children, target.isNull() ? link : target);
            break;
        }
        case InlineKind::FldSimple:
            if (layout_ && item.instr) {
                std::string instr = trimAscii(*item.instr);
                // Only the first word names the field: " PAGE \* MERGEFORMAT " gives "page". Its
                // stored result goes along as the field's text. Other fields, and all of them
                // without layout, are shown by their content.
                std::string word = lowerAscii(instr.substr(0, instr.find(' ')));
                if (word == "page" || word == "numpages" || word == "sectionpages") {
                    Block text;
                    text.inlines = item.children;
                    sink.out.push_back(core::field(word == "page" ? "page" : "pages", paragraphText(text)));
                    break;
                }
            }
            convertInlines(sink, item.children, link);
            break;
        case InlineKind::Ins:
        case InlineKind::MoveTo:
        case InlineKind::Sdt:
        case InlineKind::SmartTag: convertInlines(sink, item.children, link); break;
        default: break;  // deletions, move sources, math and markers
        }
    }
}

// Emphasis, strikethrough and code come from the run and its character
// style, never from the paragraph style: a heading's style makes its text
// bold, and the heading already says so.
core::RunFormat Converter::characterFormat(const RunProps* own, const std::optional<std::string>& pStyle) {
    // With layout, runProps supplies the starting format, and the toggles and the code flag are
    // then overwritten here, so the paragraph style has no say in them.
    core::RunFormat format = layout_ ? runProps(own, pStyle) : core::RunFormat{};
    format.bold = styles_.characterToggle(own, [](const RunProps& r) { return r.bold; });
    format.italic = styles_.characterToggle(own, [](const RunProps& r) { return r.italic; });
    format.strike = styles_.characterToggle(own, [](const RunProps& r) { return r.strike; });
    format.code = isMonospace(styles_.characterProperty<std::string>(own, [](const RunProps& r) { return r.font; }));
    // Without layout the base format is empty, so the script is read here, again from the run and
    // its character style only.
    if (!layout_) {
        auto script = styles_.characterProperty<std::string>(own, [](const RunProps& r) { return r.vertAlign; });
        if (script == "superscript") format.script = "super";
        else if (script == "subscript") format.script = "sub";
    }
    return format;
}

// Raised or lowered text in the characters Unicode has for it; without
// them the text stays level, which the ledger records unless the layout
// carries the script along.
void Converter::raiseOrLower(std::string& text, core::RunFormat& format) {
    // Blank text has nothing to raise and would only add a needless loss.
    if (!format.script || collapseWhite(text).empty()) return;
    bool superscript = *format.script == "super";
    if (auto shifted = scriptForm(text, superscript)) {
        text = std::move(*shifted);
        // The characters now carry the script themselves; leaving it set would raise "²" a second
        // time.
        format.script.reset();
    } else if (!layout_) {
        loss("inline/script-degraded",
             std::string(superscript ? "superscript " : "subscript ") + firstCodePoints(collapseWhite(text), 60));
    }
    if (!layout_) format.script.reset();
}

// One text for all the runs of one relationship's target (the model's
// package, which outlives the conversion, holds it): a long address linked
// from many places is kept once.
const Json& Converter::relationshipTarget(const std::string& target) {
    // The key is the string's address, not its text: two relationships with equal addresses of
    // their own get two entries, and a string passed here must not move or change while the
    // converter lives.
    auto [entry, fresh] = relationshipTargets_.try_emplace(&target);
    if (fresh) entry->second = Json(target);
    return entry->second;
}

// Gathers text, tabs and breaks of a run into one string and puts it out as a single node. Items
// that produce nodes of their own flush the string first, which keeps the order of the text.
void Converter::convertRun(InlineSink& sink, const Inline& run, const Json& link) {
    const RunProps* own = run.rPr ? &*run.rPr : nullptr;
    core::RunFormat format = characterFormat(own, sink.pStyle);
    std::string text;
    auto flush = [&] {
        if (text.empty()) return;
        // raiseOrLower may clear the script, so it works on a copy; a later piece of the same run
        // needs the original format again.
        core::RunFormat shown = format;
        raiseOrLower(text, shown);
        sink.out.push_back(core::run(std::move(text), shown, link));
        text.clear();
    };
    bool skipMark = false;
    for (std::size_t i = 0; i < run.items.size(); ++i) {
        const RunItem& item = run.items[i];
        // Field characters and instructions are taken only with layout; a true result means the
        // item is used up.
        if (layout_ && convertFieldItem(sink, run, item, format)) continue;
        switch (item.kind) {
        case RunItemKind::Text:
            // The first text after a note reference with a custom mark is that mark, already
            // passed to convertNote or dropped with the note, so it must not appear in the text
            // again.
            if (skipMark) {
                skipMark = false;
                break;
            }
            text += item.value;
            break;
        case RunItemKind::Tab: text += ' '; break;
        // Page and column breaks turn into a blank so that the words around them don't run
        // together.
        case RunItemKind::Break: text += isLineBreak(item) ? '\n' : ' '; break;
        case RunItemKind::FootnoteReference:
        case RunItemKind::EndnoteReference:
            if (layout_) {
                flush();
                const std::string* mark = nullptr;
                if (item.customMarkFollows.value_or(false)) {
                    // Looks ahead for the mark without consuming it; skipMark makes the loop pass
                    // over it later.
                    for (std::size_t j = i + 1; j < run.items.size(); ++j)
                        if (run.items[j].kind == RunItemKind::Text) {
                            mark = &run.items[j].value;
                            break;
                        }
                }
                convertNote(sink, item, mark);
            } else {
                dropNote(item);
            }
            skipMark = item.customMarkFollows.value_or(false);
            break;
        case RunItemKind::Drawing:
            flush();
            convertDrawing(sink, *item.drawing);
            break;
        case RunItemKind::Unknown:
            if (item.node->name() == "w:pict" || item.node->name() == "w:object") queueTextBoxes(sink.scope, *item.node);
            break;
        default: break;
        }
    }
    flush();
}

void Converter::queueTextBoxes(Scope& scope, const fw::xml::Node& root) {
    // Children go onto the stack in reverse, so boxes are found and queued in document order. A
    // box's content isn't searched, since boxes inside it are queued when it is converted itself.
    std::vector<const fw::xml::Node*> stack(root.children.rbegin(), root.children.rend());
    while (!stack.empty()) {
        const fw::xml::Node* node = stack.back();
        stack.pop_back();
        if (!node->isElement()) continue;
        if (node->name() == "w:txbxContent") scope.textBoxes.push_back(node);
        else stack.insert(stack.end(), node->children.rbegin(), node->children.rend());
    }
}

void Converter::convertDrawing(InlineSink& sink, const Drawing& drawing) {
    for (const auto& [uri, label] : kWordShapes) {
        if (drawing.graphicUri != uri) continue;
        std::size_t queued = sink.scope.textBoxes.size();
        if (drawing.source) queueTextBoxes(sink.scope, *drawing.source);
        // A shape counts as dropped only if it added no text box to the queue; with text, its
        // words survive and no loss is recorded.
        if (sink.scope.textBoxes.size() == queued) loss("inline/dropped", std::string(label));
        return;
    }
    sink.out.push_back(image(drawing));
}

Json Converter::image(const Drawing& drawing) {
    // Document name, then picture name, then "image"; pictureNames_ keeps names apart when several
    // pictures would share one.
    std::string name = pictureNames_.unique(drawing.docName.value_or(drawing.picName.value_or("image")));
    core::PictureBytes data;
    if (drawing.image && drawing.image->data) {
        data = {drawing.image->data, drawing.image->contentType};
    } else if (drawing.embedRef && drawing.kind != "chart") {
        // Used when the drawing carries no bytes itself. A chart's reference is never looked up
        // among the images, so a chart without bytes ends in the loss below.
        auto known = model_.images.find(*drawing.embedRef);
        if (known != model_.images.end() && known->second.data) {
            data.bytes = known->second.data;
            if (!known->second.contentType.empty()) data.contentType = known->second.contentType;
        }
    }
    // The picture node is still made without bytes, so its name and description stay in the text.
    if (!data.bytes) loss("image/bytes-unavailable", name);
    return core::picture(std::move(name), drawing.description.value_or(""), "docx", data, &pictureBytes_);
}

// ---------------------------------------------------------------- entry

namespace {

// The opt-in parts named by `include`: table of contents, layout.
std::pair<bool, bool> includedParts(const Json& options) {
    // Both parts are off when `include` is absent or null.
    bool toc = false, layout = false;
    if (const Json* include = options.find("include"); include && !include->isNull()) {
        if (!include->isArray()) throw fw::Error("radoz: bad docx include");
        for (const Json& part : include->asArray()) {
            // An unknown part is bound to `toc` only to give the reference something to refer to;
            // the check below throws before it is set. That check also rejects repeats: ["toc",
            // "toc"] fails at the second entry because the flag is already on.
            bool& flag = part == Json("toc") ? toc : part == Json("layout") ? layout : toc;
            if (!part.isString() || (part != Json("toc") && part != Json("layout")) || flag)
                throw fw::Error("radoz: bad docx include");
            flag = true;
        }
    }
    return {toc, layout};
}

}  // namespace

core::Conversion docxToIr(const DocxModel& model, const Json& options) {
    // Reading a pending body changes the model, which a const model rules out, so this overload
    // takes only models whose body is already in memory.
    if (model.pendingBody) throw fw::Error("radoz: the DOCX body is still to be read; convert the model as its owner");
    const auto [toc, layout] = includedParts(options);
    Converter converter(model, toc, layout);
    return core::collectingBlocks([&](const core::BlockSink& sink) {
        return converter.run([&](const auto& visit) {
            for (const Block& block : model.body) visit(block);
        }, sink);
    });
}

// Consumes the model: readBody takes the blocks out of it one by one, whether they were pending or
// already read.
core::Conversion docxToIr(DocxModel&& model, const Json& options) {
    return core::collectingBlocks([&](const core::BlockSink& sink) { return docxToIr(model, options, sink); });
}

core::Conversion docxToIr(DocxModel& model, const Json& options, const core::BlockSink& sink) {
    auto [toc, layout] = includedParts(options);
    return Converter(model, toc, layout).run([&](const auto& visit) {
        // Each block lives only for the duration of the visit, which is why Converter::run
        // finishes its entries before it returns.
        readBody(model, [&](Block&& block) { visit(block); });
    }, sink);
}

}  // namespace qor::ooxml::docx
