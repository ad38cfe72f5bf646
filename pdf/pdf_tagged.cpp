/*
 * Turns a structure outline into IR blocks. TaggedWalker first indexes the marked text runs of the
 * pages, then descends each top-level element: the tag picks a handler for headings, lists or
 * tables, and other elements go to generic, which calls back into walk for block-level kids.
 * Handlers append blocks paired with a page, so taggedBlocks can see where the page changes. The
 * walker keeps pointers into the pages and a reference to the caller's losses, so both must
 * outlive it.
 */
#include "pdf/pdf_tagged.h"

#include <array>
#include <map>
#include <regex>
#include <string_view>

#include "core/ir_build.h"
#include "pdf/pdf_paragraphs.h"
#include "pdf/text_class.h"

namespace qor::pdf {

namespace {

using core::Json;
using Leaves = std::vector<const StructNode*>;

// Elements with these tags do not break a paragraph: generic folds their leaves into the text
// around them. A tag not listed, or no tag at all, ends the paragraph before it. The array size
// must match the list: a larger one would add empty entries that match an empty tag.
constexpr std::array<std::string_view, 19> kInlineTags{"Span", "Link",  "Note", "Reference", "BibEntry", "Code", "Quote",
                                                       "Annot", "Ruby", "RB",   "RT",        "RP",       "Warichu", "WT",
                                                       "WP",   "Sub",   "Em",   "Strong",    "Lbl"};

bool hasTag(const StructNode& node, std::string_view tag) { return node.tag && *node.tag == tag; }

bool isInline(const StructNode& node) {
    return node.tag && std::find(kInlineTags.begin(), kInlineTags.end(), *node.tag) != kInlineTags.end();
}

// The heading level of H1 to H6; 0 for any other tag.
int headingLevel(const StructNode& node) {
    // The size test comes first so that index 1 exists. "H3" gives 3, while "H7" and a bare "H"
    // give 0.
    if (!node.tag || node.tag->size() != 2 || (*node.tag)[0] != 'H') return 0;
    const char digit = (*node.tag)[1];
    return digit >= '1' && digit <= '6' ? digit - '0' : 0;
}

// Depth first, so the leaves come in logical order. The pointers refer to nodes inside the given
// tree and last only as long as it does.
void collectLeaves(const StructNode& node, Leaves& leaves) {
    if (node.isLeaf()) {
        leaves.push_back(&node);
        return;
    }
    for (const StructNode& kid : node.kids) collectLeaves(kid, leaves);
}

Leaves leavesOf(const StructNode& node) {
    Leaves leaves;
    collectLeaves(node, leaves);
    return leaves;
}

// A list label that only marks the item: a bullet, a number, a letter or a
// Roman numeral with its punctuation.
bool isPlainMarker(const std::string& label) {
    // Bullets are alternatives, not a bracket class, because in UTF-8 most take several bytes and
    // a class over char matches one. Digits may stand bare, but letters need punctuation: "12",
    // "a." and "iv)" match, the word "a" does not.
    static const std::regex marker(
        "^(•|◦|▪|▫|‣|⁃|●|○|■|□|–|—|\\*|·|-|\\(?[0-9]+[.)]?|\\(?[A-Za-z][.)]|\\(?[ivxlcdmIVXLCDM]+[.)])$",
        std::regex::optimize);
    return label.size() <= 32 && std::regex_match(label, marker);
}

// Narrower than isPlainMarker, as it decides whether a list is ordered: "3." and "(3)" count, "a."
// and "iv." do not.
bool isNumberLabel(const std::string& label) {
    static const std::regex number(R"(^\(?[0-9]+[.)]?$)", std::regex::optimize);
    return label.size() <= 32 && std::regex_match(label, number);
}

struct Placed {
    Json block;
    std::size_t page = 0;
};

// The label stays apart from the blocks until the second pass of list, which drops a plain marker
// and puts another label back into the text.
struct Item {
    Json::Array blocks;
    std::optional<std::string> label;
};

class TaggedWalker {
public:
    TaggedWalker(const std::vector<PageExtraction>& pages, std::optional<LineHyphens> hyphens,
                 std::vector<core::Loss>& losses)
        : hyphens_(hyphens), losses_(losses) {
        // Keyed by page as well as id, since marked-content ids are numbered per page and repeat
        // on others. Runs sharing a key keep their content order.
        for (std::size_t p = 0; p < pages.size(); ++p)
            for (const PageItem& item : pages[p].items)
                if (item.kind == PageItem::Kind::Text && item.text.mcid) runs_[{p, *item.text.mcid}].push_back(&item.text);
    }

    // Order matters here. A heading takes all leaves below it as one block, whatever is nested
    // inside, and a Table that table declines falls through to generic.
    void walk(const StructNode& node, std::vector<Placed>& out) {
        if (node.isLeaf()) return emit({&node}, out);
        if (const int level = headingLevel(node)) return emit(leavesOf(node), out, level);
        if (hasTag(node, "L")) return list(node, out);
        if (hasTag(node, "Table") && table(node, out)) return;
        generic(node.kids, out);
    }

private:
    // The runs of all leaves go into one joinedText call, so lines and paragraphs form across leaf
    // borders. A leaf without runs adds nothing; one without an mcid must not get here.
    std::string textOf(const Leaves& leaves) {
        RunRefs runs;
        for (const StructNode* leaf : leaves)
            if (auto found = runs_.find({leaf->pageIndex, *leaf->mcid}); found != runs_.end())
                runs.insert(runs.end(), found->second.begin(), found->second.end());
        return collapseWhite(joinedText(runs, hyphens_));
    }

    // Level 0 makes a paragraph. No leaves or no text gives no block, so callers can flush without
    // checking first. Text that runs on to another page counts for the page of its first leaf.
    void emit(const Leaves& leaves, std::vector<Placed>& out, int headingLevel = 0) {
        if (leaves.empty()) return;
        std::string text = textOf(leaves);
        if (text.empty()) return;
        Json::Array runs{core::run(std::move(text))};
        out.push_back({headingLevel ? core::heading(headingLevel, std::move(runs)) : core::paragraph(std::move(runs)),
                       leaves.front()->pageIndex});
    }

    // Kids walked in order, leaves and inline elements gathered into one
    // paragraph until a block-level kid comes.
    void generic(const std::vector<StructNode>& kids, std::vector<Placed>& out) {
        Leaves pending;
        for (const StructNode& kid : kids) {
            if (kid.isLeaf()) pending.push_back(&kid);
            else if (isInline(kid)) collectLeaves(kid, pending);
            else {
                // Flushed before the kid is walked, or the text ahead of it would come out after
                // it. The kids leaf, Span, P, leaf give a paragraph from the first two, the blocks
                // of P, then another paragraph.
                emit(pending, out);
                pending.clear();
                walk(kid, out);
            }
        }
        emit(pending, out);
    }

    static Json::Array blocksOf(std::vector<Placed>&& placed) {
        Json::Array blocks;
        for (Placed& one : placed) blocks.push_back(std::move(one.block));
        return blocks;
    }

    // Containers take the page of their first leaf, as emit does; the node's own page serves only
    // when it has no leaves.
    std::size_t pageOf(const StructNode& node) {
        Leaves leaves = leavesOf(node);
        return leaves.empty() ? node.pageIndex : leaves.front()->pageIndex;
    }

    // Works in two passes: the kids become items with their labels set aside, then labels are
    // settled and empty items dropped.
    void list(const StructNode& node, std::vector<Placed>& out) {
        std::vector<Item> items;
        std::optional<std::string> firstLabel;
        for (const StructNode& kid : node.kids) {
            std::vector<Placed> placed;
            if (kid.isLeaf()) {
                emit({&kid}, placed);
            } else if (hasTag(kid, "L") && !items.empty()) {
                // A list directly inside a list belongs to the item before it. With no item yet,
                // it is walked below and becomes an item itself.
                list(kid, placed);
                for (Placed& nested : placed) items.back().blocks.push_back(std::move(nested.block));
                continue;
            } else if (hasTag(kid, "LI")) {
                Leaves labelLeaves;
                // Nodes are copied so that LBody kids and loose parts form one sequence, letting
                // generic join text across them. Leaf pointers into the copies are used up before
                // this scope ends.
                std::vector<StructNode> body;
                for (const StructNode& part : kid.kids) {
                    if (hasTag(part, "Lbl")) collectLeaves(part, labelLeaves);
                    else if (hasTag(part, "LBody")) body.insert(body.end(), part.kids.begin(), part.kids.end());
                    else body.push_back(part);
                }
                generic(body, placed);
                Item item{blocksOf(std::move(placed)), {}};
                // The body is searched for a marker only when no Lbl leaf exists; a Lbl without
                // text does not start that search.
                std::string label = labelLeaves.empty() ? takeLeadingMarker(item.blocks) : textOf(labelLeaves);
                if (!label.empty()) {
                    // Copied before the move below. The first label found, even if earlier items
                    // had none, settles whether the list is ordered.
                    if (!firstLabel) firstLabel = label;
                    item.label = std::move(label);
                }
                items.push_back(std::move(item));
                continue;
            } else {
                walk(kid, placed);
            }
            items.push_back({blocksOf(std::move(placed)), {}});
        }
        Json::Array listItems;
        for (Item& item : items) {
            // Prefixing comes before the empty test: an item holding only "Step 1" is kept with
            // that text, while one holding only a bullet is dropped.
            if (item.label && !isPlainMarker(*item.label)) prefixLabel(item.blocks, *item.label);
            if (!item.blocks.empty()) listItems.push_back(core::listItem(std::move(item.blocks)));
        }
        if (listItems.empty()) return;
        const bool ordered = firstLabel && isNumberLabel(*firstLabel);
        out.push_back({core::node("list", Json::Object{{"ordered", ordered}}, std::move(listItems)), pageOf(node)});
    }

    // LibreOffice tags an item's label as marked content at the start of its
    // body instead of as a Lbl element: a plain marker that opens the item's
    // first paragraph is taken out as its label.
    static std::string takeLeadingMarker(Json::Array& blocks) {
        // "2) Open the lid" gives the label "2)" and leaves "Open the lid". A paragraph of just
        // "2)" has no space and stays as text, with an empty label returned.
        if (blocks.empty() || blocks.front()["kind"] != Json("paragraph")) return {};
        const Json& runs = blocks.front()["children"];
        if (runs.size() != 1) return {};
        const std::string& text = runs.asArray().front()["text"].asString();
        const std::size_t space = text.find(' ');
        if (space == std::string::npos || !isPlainMarker(text.substr(0, space))) return {};
        // Copied out before the paragraph is replaced, since text refers into the old block.
        std::string marker = text.substr(0, space);
        blocks.front() = core::paragraph({core::run(text.substr(space + 1))});
        return marker;
    }

    static void prefixLabel(Json::Array& blocks, const std::string& label) {
        // An opening paragraph is rebuilt with the label in front; before anything else, such as a
        // nested list, the label gets its own paragraph.
        if (!blocks.empty() && blocks.front()["kind"] == Json("paragraph")) {
            const Json& runs = blocks.front()["children"];
            std::string text = label + " " + (runs.size() > 0 ? runs.asArray().front()["text"].asString() : "");
            blocks.front() = core::paragraph({core::run(std::move(text))});
            return;
        }
        blocks.insert(blocks.begin(), core::paragraph({core::run(label)}));
    }

    struct Row {
        const StructNode* node;
        bool header;
    };

    // False when the Table has no rows (it is then walked as a generic element).
    bool table(const StructNode& node, std::vector<Placed>& out) {
        // Kids that are not rows keep their side of the table: those ahead of the first row come
        // before it, the others after it, even when they stand between two rows.
        std::vector<const StructNode*> before, after;
        std::vector<Row> rows;
        for (const StructNode& kid : node.kids) {
            if (hasTag(kid, "TR")) rows.push_back({&kid, false});
            else if (hasTag(kid, "THead") || hasTag(kid, "TBody") || hasTag(kid, "TFoot")) {
                for (const StructNode& row : kid.kids)
                    if (hasTag(row, "TR")) rows.push_back({&row, hasTag(kid, "THead")});
            } else (rows.empty() ? before : after).push_back(&kid);
        }
        // Nothing has been written to out yet, so walk can pass the same node to generic without
        // doubling content.
        if (rows.empty()) {
            losses_.push_back({"struct/dropped", "Table"});
            return false;
        }
        for (const StructNode* kid : before) walk(*kid, out);
        Json::Array irRows;
        bool anyContent = false;
        for (const Row& row : rows) {
            Json::Array cells;
            // True only for a row with kids that are all TH. An empty row can still be a header
            // through THead.
            bool allTh = !row.node->kids.empty();
            for (const StructNode& kid : row.node->kids) {
                allTh = allTh && hasTag(kid, "TH");
                std::vector<Placed> placed;
                if (kid.isLeaf()) emit({&kid}, placed);
                else generic(kid.kids, placed);
                // Empty cells are kept so later columns hold their place, but a table with no
                // content in any cell is left out.
                anyContent = anyContent || !placed.empty();
                cells.push_back(core::node("cell", Json::object(), blocksOf(std::move(placed))));
            }
            irRows.push_back(core::node("row", Json::Object{{"header", row.header || allTh}}, std::move(cells)));
        }
        if (anyContent) out.push_back({core::node("table", Json::object(), std::move(irRows)), pageOf(node)});
        for (const StructNode* kid : after) walk(*kid, out);
        return true;
    }

    std::optional<LineHyphens> hyphens_;
    std::vector<core::Loss>& losses_;
    std::map<std::pair<std::size_t, std::int64_t>, RunRefs> runs_;
};

}  // namespace

Json::Array taggedBlocks(const StructOutline& outline, const std::vector<PageExtraction>& pages,
                         std::optional<LineHyphens> hyphens, std::vector<core::Loss>& losses) {
    if (outline.tooDeep > 0)
        losses.push_back({"struct/dropped", std::to_string(outline.tooDeep) + " elements nested deeper than " +
                                                std::to_string(kMaxStructDepth) + " levels"});
    TaggedWalker walker(pages, hyphens, losses);
    Json::Array blocks;
    std::optional<std::size_t> lastPage;
    for (const StructNode& element : outline.elements) {
        std::vector<Placed> placed;
        walker.walk(element, placed);
        for (Placed& one : placed) {
            // Compared with the previous block, not the previous element, so blocks within one
            // element are parted too. Going from page 1 straight to page 4 gives a single hr.
            if (lastPage && *lastPage != one.page) blocks.push_back(core::node("hr"));
            lastPage = one.page;
            blocks.push_back(std::move(one.block));
        }
    }
    return blocks;
}

}  // namespace qor::pdf
