// The converter's Markdown writer (irToMd) and the Markdown engine's printer
// (renderMarkdown) follow the same printing rules. Held together here: a
// document printed by the writer, read by the engine and printed again by the
// engine comes out byte for byte the same.
//
// The documents: random IR documents in the writer's whole block vocabulary
// (headings, paragraphs, nested and task lists, tables, code blocks with
// fences inside, quotes, rules, pictures), whose text mixes words with every
// character that could start markup or a character reference. Left out, as
// the two printers cannot agree on them for reasons outside the printing:
// - formatted runs that touch a word: the writer moves punctuation at their
//   edges outside (MdWriter tests), but nested delimiters that meet a word
//   ("*~~a~~*b") are no emphasis in CommonMark, so formatted runs here stand
//   between blanks and start and end with a letter or digit;
// - link and picture targets with blanks or non-ASCII characters: the
//   engine's parser stores targets percent-encoded ("Picture%201"), so its
//   reprint differs from the writer's "<Picture 1>" though both mean the same;
// - blanks at the end of a heading or table cell: the writer keeps them, the
//   engine's parser drops them;
// - bare "www." words, which the engine reads as links when extended
//   autolinks are on; it reads with them off here.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/md_writer.h"
#include "md/md.h"

namespace {

using qor::core::irToMd;
using qor::fw::Json;

class RandomIr {
public:
    explicit RandomIr(std::uint32_t seed) : random_(seed) {}

    Json document() { return container("document", blocks(0, pick(8) + 1)); }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    static Json container(const char* kind, Json::Array children, Json props = Json::object()) {
        props.set("kind", kind);
        props.set("children", Json(std::move(children)));
        return props;
    }

    // Words plain and with markup characters inside or around them.
    std::string word() {
        static const char* const kWords[] = {
            "alpha", "b2",  "Über", "x*y",  "a_b",  "[z]", "#",    "1.",   "2)",  "-",   "+",  "*",  ">",   "`q`",
            "<t>",   "~s~", "a&b",  "&amp;", "p|q", "\\",  "===",  "---",  "!",   "(x)", "\"", "é文", "a:b", "10%"};
        return kWords[pick(static_cast<int>(std::size(kWords)))];
    }
    std::string letterWord() {
        static const char* const kWords[] = {"alpha", "beta", "c3", "Über", "x", "zeta9"};
        return kWords[pick(static_cast<int>(std::size(kWords)))];
    }
    std::string asciiWord() {
        static const char* const kWords[] = {"a", "b/c", "d.html", "e?f=1", "x_y"};
        return kWords[pick(static_cast<int>(std::size(kWords)))];
    }
    std::string words(int most) {
        std::string out = word();
        for (int n = pick(most); n > 0; --n) out += " " + word();
        return out;
    }

    Json run(bool formatted) {
        Json r = Json::Object{{"kind", "run"}};
        std::string text;
        if (formatted) {
            text = letterWord();
            for (int n = pick(3); n > 0; --n) text += " " + word();
            if (pick(2)) text += " " + letterWord();
            else text = letterWord();
        } else {
            text = words(4);
        }
        const bool code = formatted && pick(4) == 0;
        r.set("text", text);
        r.set("bold", formatted && !code && pick(2) == 0);
        r.set("italic", formatted && !code && pick(2) == 0);
        r.set("strike", formatted && !code && pick(3) == 0);
        r.set("code", code);
        r.set("link", formatted && !code && pick(3) == 0 ? Json("https://example.com/" + asciiWord()) : Json());
        return r;
    }

    // Formatted runs stand between blanks, so that their delimiters always
    // touch a letter on the inside and a blank on the outside.
    Json::Array inlines() {
        Json::Array out;
        for (int n = pick(4) + 1; n > 0; --n) {
            if (pick(2)) {
                if (!out.empty()) out.push_back(Json::Object{{"kind", "run"}, {"text", " "}});
                out.push_back(run(true));
                out.push_back(Json::Object{{"kind", "run"}, {"text", " "}});
            } else {
                out.push_back(run(false));
            }
        }
        if (out.back()["text"] == Json(" ")) out.pop_back();
        return out;
    }

    Json::Array blocks(int depth, int count) {
        Json::Array out;
        while (count-- > 0) out.push_back(block(depth));
        return out;
    }

    Json block(int depth) {
        const int kind = depth >= 3 ? pick(3) : pick(10);
        switch (kind) {
            case 0:
            case 1: return container("paragraph", inlines());
            case 2: return Json::Object{{"kind", "hr"}};
            case 3: return container("heading", inlines(), Json::Object{{"level", pick(6) + 1}});
            case 4: {
                std::string text = words(3);
                for (int n = pick(3); n > 0; --n) text += "\n" + (pick(2) ? std::string("```") : words(3));
                return Json::Object{{"kind", "codeBlock"}, {"info", pick(2) ? "python" : ""}, {"text", text}};
            }
            case 5: return container("blockquote", blocks(depth + 1, pick(3) + 1));
            case 6:
            case 7: return list(depth);
            case 8: return table();
            default:
                return Json::Object{{"kind", "image"}, {"name", "Picture-" + std::to_string(pick(3))}, {"alt", words(2)}};
        }
    }

    // Items of one paragraph, followed by up to two nested lists.
    Json list(int depth) {
        const bool ordered = pick(2);
        const bool tasks = !ordered && pick(3) == 0;
        Json::Array items;
        for (int n = pick(4) + 1; n > 0; --n) {
            Json::Array blocks{container("paragraph", inlines())};
            for (int lists = depth < 2 ? pick(3) : 0; lists > 0 && pick(2) == 0; --lists) blocks.push_back(list(depth + 1));
            Json item = container("listItem", std::move(blocks));
            if (tasks) item.set("escapes", Json::Object{{"md", Json::Object{{"task", pick(2) ? "checked" : "unchecked"}}}});
            items.push_back(std::move(item));
        }
        return container("list", std::move(items), Json::Object{{"ordered", ordered}});
    }

    Json table() {
        const int columns = pick(3) + 1;
        Json::Array rows;
        for (int r = pick(3) + 1; r >= 0; --r) {
            Json::Array cells;
            for (int c = 0; c < columns; ++c)
                cells.push_back(container("cell", {container("paragraph", inlines())}));
            rows.push_back(container("row", std::move(cells), Json::Object{{"header", rows.empty()}}));
        }
        return container("table", std::move(rows));
    }

    std::mt19937 random_;
};

// The writer's Markdown of `ir`, and the engine's reprint of it.
std::pair<std::string, std::string> printedBothWays(const Json& ir) {
    static const auto engine = [] {
        qor::md::MdOptions options;
        options.inlines.extendedAutolinks = false;
        return qor::md::createMd(options);
    }();
    const std::string written = irToMd(ir, Json::object(), Json::Object{{"frontMatter", "none"}}).markdown;
    return {written, engine->renderMarkdown(written)};
}

TEST(MdPrintAgreement, RandomDocuments) {
    RandomIr random(20261213);
    int differing = 0;
    for (int i = 0; i < 2000 && differing < 5; ++i) {
        const auto [written, reprinted] = printedBothWays(random.document());
        if (reprinted == written) continue;
        ++differing;
        ADD_FAILURE() << "document " << i << "\n--- writer\n" << written << "--- engine\n" << reprinted;
    }
}

}  // namespace
