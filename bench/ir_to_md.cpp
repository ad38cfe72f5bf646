// Markdown writer throughput on a large generated document (50,000 blocks of
// headings, formatted paragraphs, nested lists, tables, code and quotes),
// against cmark-gfm printing the same document from its own tree.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/md_writer.h"

#ifdef QOR_HAVE_CMARK_GFM
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#endif

namespace {

using qor::core::Json;

// Builds an inline text node. `flag` names one boolean property to set, such as "bold", and a null
// `link` leaves that property out altogether.
Json run(std::string text, const char* flag = nullptr, Json link = Json()) {
    Json r = Json::Object{{"kind", "run"}, {"text", std::move(text)}};
    if (flag) r.set(flag, true);
    if (!link.isNull()) r.set("link", link);
    return r;
}
// Builds a node with children. The extra properties are set after the kind and children.
Json block(const char* kind, Json::Array children, Json::Object props = {}) {
    Json b = Json::Object{{"kind", kind}, {"children", Json(std::move(children))}};
    for (auto& [k, v] : props) b.set(k, v);
    return b;
}
Json para(Json::Array runs) { return block("paragraph", std::move(runs)); }

// `blocks` counts top-level children only, not nested items, rows or cells. Each pass adds six:
// heading, paragraph, list, table, code block and quote. For 50,000 blocks, 8,334 passes make
// 50,004, and the last four are cut.
Json largeDocument(int blocks) {
    Json::Array children;
    for (int i = 0; children.size() < static_cast<std::size_t>(blocks); ++i) {
        std::string n = std::to_string(i);
        children.push_back(block("heading", {run("Section " + n)}, {{"level", 1 + i % 3}}));
        // The last run holds brackets and asterisks as plain text, so the writer also meets
        // characters that have a meaning in Markdown.
        children.push_back(para({run("Revenue in region " + n + " rose by "), run("12%", "bold"),
                                 run(" compared with last year; see "), run("the appendix", nullptr, "https://example.com/a"),
                                 run(" and "), run("call_function(x)", "code"), run(" for details [1] *marked*.")}));
        Json item = block("listItem", {para({run("First point " + n)}),
                                       block("list", {block("listItem", {para({run("nested", "italic")})})})});
        children.push_back(block("list", {item, block("listItem", {para({run("Second point")})})}, {{"ordered", i % 2 == 0}}));
        Json::Array rows;
        for (int r = 0; r < 4; ++r) {
            Json::Array cells;
            // The bar inside the text is the character that separates cells in a Markdown table.
            for (int c = 0; c < 3; ++c) cells.push_back(block("cell", {para({run("r" + std::to_string(r) + "c" + std::to_string(c) + " | v")})}));
            rows.push_back(block("row", std::move(cells)));
        }
        children.push_back(block("table", std::move(rows)));
        children.push_back(Json::Object{{"kind", "codeBlock"}, {"info", "cpp"}, {"text", "int x = " + n + ";\nreturn x;\n"}});
        children.push_back(block("blockquote", {para({run("Quoted remark number " + n)})}));
    }
    // The loop stops only between passes, so it can overshoot by up to five blocks.
    children.resize(static_cast<std::size_t>(blocks));
    return block("document", std::move(children));
}

template <class F>
double bestSeconds(int rounds, F&& f) {
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        auto start = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    int blocks = argc > 1 ? std::atoi(argv[1]) : 50000;
    Json doc = largeDocument(blocks);
    Json source = Json::Object{{"sourceFormat", "docx"}, {"sourceName", "bench.docx"}};
    std::string markdown;
    // Each run replaces the text, and the last one stays for the size below and as cmark-gfm's
    // input.
    double ours = bestSeconds(5, [&] { markdown = qor::core::irToMd(doc, source).markdown; });
    double mb = static_cast<double>(markdown.size()) / 1e6;
    double oursMBps = mb / ours;

#ifdef QOR_HAVE_CMARK_GFM
    // Extensions are found by name only once registered, so this comes before the lookups. They
    // must in turn be attached before any text is fed, or tables would be parsed as paragraphs.
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (const char* name : {"table", "strikethrough", "tasklist"})
        cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    cmark_parser_feed(parser, markdown.data(), markdown.size());
    cmark_node* tree = cmark_parser_finish(parser);
    std::size_t theirBytes = 0;
    // The tree is built once, outside the timer, so only printing is measured, as with irToMd on
    // its ready document.
    double theirs = bestSeconds(5, [&] {
        // Width 0 turns line wrapping off. The returned string belongs to the caller and is freed
        // in each run.
        char* text = cmark_render_commonmark(tree, CMARK_OPT_DEFAULT, 0);
        theirBytes = std::char_traits<char>::length(text);
        free(text);
    });
    // The two outputs may differ in length, so each rate uses its own byte count: 20 MB in 0.1 s
    // against 18 MB in 0.2 s is 200 against 90 MB/s, a ratio of 2.22.
    double theirMBps = static_cast<double>(theirBytes) / 1e6 / theirs;
    std::printf("ir_to_md_vs_cmark_render ratio=%.2f\n", oursMBps / theirMBps);
    std::printf("cmark-gfm render_commonmark: %.1f MB/s (%.1f MB in %.3f s)\n", theirMBps, theirBytes / 1e6, theirs);
    // cmark_parser_finish hands the tree to the caller, so freeing the parser does not free it.
    cmark_node_free(tree);
    cmark_parser_free(parser);
#endif
    std::printf("irToMd: %.1f MB/s (%.1f MB of Markdown from %d blocks in %.3f s)\n", oursMBps, mb, blocks, ours);
    return 0;
}
