/*
 * Converts a document to the IR in two stages: pdfToIr reads the outline and extracts the pages,
 * and convertExtracted turns the result into blocks, losses and coverage without needing the
 * document again. The presence of an outline settles the path. With one, taggedBlocks makes the
 * blocks from marked text; without one, running lines may be removed first and untaggedBlocks
 * works from the positions of what remains. Losses gather in one list, the reader's translated
 * ones first.
 */
#include "pdf/pdf_to_ir.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/ir_build.h"
#include "pdf/font_cache.h"
#include "pdf/layout_entries.h"
#include "pdf/pdf_paragraphs.h"
#include "pdf/pdf_tagged.h"

namespace qor::pdf {

namespace {

using core::Json;

constexpr int kMaxHeadingLevel = 6;

// A string comes back as it is, without quotes, and another value as its JSON text, so callers can
// use asString on the result.
Json text(const Json& value) { return value.isString() ? value : Json(fw::writeJson(value)); }

// Three codes get a detail built from their context, and only the empty-password one is also
// renamed. Other losses name their object where the context has one, as in "object 12 0", and
// otherwise keep the reader's message.
core::Loss translated(const Loss& loss) {
    const Json& context = loss.context;
    if (loss.code == "pdf/document/opened-with-empty-password")
        return {"pdf/opened-with-empty-user-password", "permissions " + fw::writeJson(context["permissions"])};
    if (loss.code == "pdf/document/xref-rebuilt")
        return {loss.code, text(context["cause"]).asString() + ", " + fw::writeJson(context["entries"]) + " entries"};
    if (loss.code == "pdf/document/xref-tolerated")
        return {loss.code, text(context["shape"]).asString() + " at " + fw::writeJson(context["at"])};
    if (const Json* object = context.find("object"); object && !object->isNull()) {
        // The reader names most objects by number alone; no generation is made up.
        const Json* generation = context.find("gen");
        return {loss.code, "object " + fw::writeJson(*object) +
                               (generation && !generation->isNull() ? " " + fw::writeJson(*generation) : "")};
    }
    return {loss.code, loss.message};
}

Json countsJson(const PageCounts& counts) {
    return Json::Object{{"operators", counts.operators}, {"decoded", counts.decoded}, {"undecodable", counts.undecodable}};
}

Json coverageOf(const std::vector<PageExtraction>& pages, bool tagged) {
    Json perPage = Json::array();
    PageCounts total;
    for (const PageExtraction& page : pages) {
        perPage.push(countsJson(page.counts));
        total.operators += page.counts.operators;
        total.decoded += page.counts.decoded;
        total.undecodable += page.counts.undecodable;
    }
    return Json::Object{{"pages", std::move(perPage)}, {"total", countsJson(total)}, {"tagged", tagged}};
}

// Taken by value so the cell texts can be moved out. The first row is marked as the header by
// position alone. An empty cell still gets a node, without blocks, so the columns after it do not
// shift.
Json tableBlock(CellRows rows) {
    Json::Array irRows;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        Json::Array cells;
        for (std::string& cell : rows[r]) {
            Json::Array blocks;
            if (!cell.empty()) blocks.push_back(core::paragraph({core::run(std::move(cell))}));
            cells.push_back(core::node("cell", Json::object(), std::move(blocks)));
        }
        irRows.push_back(core::node("row", Json::Object{{"header", r == 0}}, std::move(cells)));
    }
    return core::node("table", Json::object(), std::move(irRows));
}

// The pointers refer into page.items, so they are valid only while the page lives and that vector
// is not changed.
RunRefs textRuns(const PageExtraction& page) {
    RunRefs runs;
    for (const PageItem& item : page.items)
        if (item.kind == PageItem::Kind::Text) runs.push_back(&item.text);
    return runs;
}

std::vector<Rule> rulesOf(const PageExtraction& page) {
    std::vector<Rule> rules;
    for (const PageItem& item : page.items)
        if (item.kind == PageItem::Kind::Rule) rules.push_back(item.rule);
    return rules;
}

// The blocks of a tagged file come from the text of marked content alone:
// the rest of each page is let go as soon as it is read.
void keepMarkedText(PageExtraction& page) {
    // The same test that TaggedWalker applies when it builds its index, so no run it would use is
    // lost.
    std::erase_if(page.items, [](const PageItem& item) { return item.kind != PageItem::Kind::Text || !item.text.mcid; });
    // Erasing keeps the capacity. Since the extracted pages are all held until conversion, the
    // spare memory is given back page by page.
    page.items.shrink_to_fit();
}

// Pictures carry no converted data here, so a page is one text chunk.
Json::Array untaggedBlocks(const std::vector<PageExtraction>& pages, const PdfConvertOptions& options) {
    // A body size of 0 means no headings are inferred. If tables are not asked for either, the
    // pages take the plain paragraph path below.
    const double bodySize = options.inferHeadings ? bodySizeOf(pages) : 0;
    const bool inferring = options.inferTables || bodySize > 0;
    // The entries of all pages are made before the first block, because a heading's level depends
    // on the sizes found in the whole document.
    std::vector<std::vector<LayoutEntry>> entries(pages.size());
    std::set<double, std::greater<>> headingSizes;
    if (inferring)
        for (std::size_t p = 0; p < pages.size(); ++p) {
            entries[p] = chunkEntries(textRuns(pages[p]), rulesOf(pages[p]), bodySize, options);
            for (const LayoutEntry& entry : entries[p])
                if (!entry.table && entry.size > 0) headingSizes.insert(entry.size);
        }
    std::map<double, int> levels;
    // The right side is evaluated before levels[size] inserts, so the size being added is not yet
    // counted. Sizes 24, 18 and 14 get levels 1, 2 and 3; from the sixth size on they share level
    // 6.
    for (double size : headingSizes) levels[size] = std::min(static_cast<int>(levels.size()) + 1, kMaxHeadingLevel);
    // Bold entries without a heading size rank just below the smallest sized heading: level 4
    // after three sizes, level 1 when there are none.
    const int boldLevel = std::min(static_cast<int>(headingSizes.size()) + 1, kMaxHeadingLevel);

    Json::Array blocks;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        // Written for each page after the first, even if a page has no blocks, unlike the tagged
        // path, where only a page change between blocks gives one.
        if (p > 0) blocks.push_back(core::node("hr"));
        if (!inferring) {
            for (std::string& paragraph : paragraphsOf(textRuns(pages[p]), options.lineHyphens))
                blocks.push_back(core::paragraph({core::run(std::move(paragraph))}));
            continue;
        }
        // A table is tested first, then size, then bold. The lookup in levels finds its key,
        // because the sizes were collected from these same entries with the same conditions.
        for (LayoutEntry& entry : entries[p]) {
            if (entry.table) blocks.push_back(tableBlock(std::move(entry.rows)));
            else if (entry.size > 0) blocks.push_back(core::heading(levels[entry.size], {core::run(std::move(entry.text))}));
            else if (entry.bold) blocks.push_back(core::heading(boldLevel, {core::run(std::move(entry.text))}));
            else blocks.push_back(core::paragraph({core::run(std::move(entry.text))}));
        }
    }
    return blocks;
}

std::string positionalDetail(const PdfConvertOptions& options) {
    std::string detail = "paragraphs";
    if (options.inferHeadings) detail += ", headings";
    if (options.inferTables) detail += ", tables";
    return detail;
}

// An hr does not count: a document of blank pages involved no guessing and gets no
// struct/positional loss.
bool hasGuessedBlocks(const Json::Array& blocks) {
    return std::any_of(blocks.begin(), blocks.end(), [](const Json& block) {
        const Json& kind = block["kind"];
        return kind == Json("paragraph") || kind == Json("heading") || kind == Json("table");
    });
}

}  // namespace

// Rules serve table inference alone. Cell kerns are also tied to untagged files, since the tables
// of a tagged one come from its structure.
ExtractOptions extractOptionsFor(const PdfConvertOptions& options, bool tagged) {
    return {.formOpBudget = options.formOpBudget,
            .rules = options.inferTables,
            .images = options.includeImages,
            .cellKerns = options.inferTables && !tagged};
}

std::vector<core::Loss> translateDocumentLosses(const std::vector<Loss>& losses) {
    std::vector<core::Loss> out;
    out.reserve(losses.size());
    for (const Loss& loss : losses) out.push_back(translated(loss));
    return out;
}

core::Conversion pdfToIr(Document& document, const PdfConvertOptions& options) {
    ExtractedDocument extracted{readStructure(document), {}, {}, {}};
    FontCache fonts;
    // The outline has to be read before this, as the extraction options depend on it. One font
    // cache serves all pages and is held by pointer, so it must outlive the loop.
    ExtractOptions extractOptions = extractOptionsFor(options, extracted.outline.has_value());
    extractOptions.fonts = &fonts;
    extracted.pages.reserve(document.pages.size());
    for (std::size_t p = 0; p < document.pages.size(); ++p) {
        extracted.pages.push_back(extractPage(document, p, extractOptions));
        if (extracted.outline) keepMarkedText(extracted.pages.back());
        extracted.mediaBoxes.push_back(document.pages[p].mediaBox);
    }
    // Read last: reading the pages may add losses.
    extracted.documentLosses = document.losses;
    return convertExtracted(std::move(extracted), options);
}

core::Conversion convertExtracted(ExtractedDocument document, const PdfConvertOptions& options) {
    const bool tagged = document.outline.has_value();
    std::vector<core::Loss> losses = translateDocumentLosses(document.documentLosses);
    for (PageExtraction& page : document.pages)
        for (core::Loss& loss : page.losses) losses.push_back(std::move(loss));
    // Made before running lines are removed, so it describes the pages as extracted.
    Json coverage = coverageOf(document.pages, tagged);
    if (!tagged && options.inferRunning) {
        std::vector<core::Loss> running = removeRunningLines(document.pages, document.mediaBoxes);
        losses.insert(losses.end(), running.begin(), running.end());
    }
    // taggedBlocks appends to losses, so this must come before they are moved into the conversion.
    Json::Array blocks = tagged ? taggedBlocks(*document.outline, document.pages, options.lineHyphens, losses)
                                : untaggedBlocks(document.pages, options);
    if (!tagged && options.declarePositional && hasGuessedBlocks(blocks))
        losses.push_back({"struct/positional", positionalDetail(options)});
    core::Conversion conversion{core::doc(std::move(blocks)), std::move(losses)};
    conversion.coverage = std::move(coverage);
    return conversion;
}

}  // namespace qor::pdf
