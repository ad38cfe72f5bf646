// The footnotes the writer prints read back as footnotes in cmark-gfm with
// its footnotes extension: every reference and every definition, for the
// DOCX and ODT fixtures converted with notes kept and for notes in awkward
// places. Skipped when cmark-gfm is not installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "core/md_writer.h"
#include "core/tests/fixture_conversion.h"

namespace qor::core {
namespace {

using fw::Json;

std::size_t count(const std::string& text, const std::regex& pattern) {
    return static_cast<std::size_t>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()));
}

// References and definitions printed, then read back by cmark-gfm.
void expectReadBack(const std::string& markdown, const std::string& label) {
    SCOPED_TRACE(label);
    auto file = std::filesystem::temp_directory_path() / "qor-footnotes.md";
    std::ofstream(file, std::ios::binary) << markdown;
    std::string html = qor::testing::commandOutput("cmark-gfm --extension footnotes --extension table '" +
                                                   file.string() + "'");
    std::size_t references = count(markdown, std::regex(R"(\[\^[^\]\s]+\](?!:))"));
    std::size_t definitions = count(markdown, std::regex(R"((^|\n)\[\^[^\]\s]+\]:)"));
    EXPECT_EQ(count(html, std::regex("data-footnote-ref>")), references) << markdown << html;
    EXPECT_EQ(count(html, std::regex(R"(<li id="fn-)")), definitions) << markdown << html;
    EXPECT_EQ(references, definitions) << markdown;
}

TEST(FootnoteRoundTrip, CmarkGfmReadsEveryReferenceAndDefinition) {
    if (qor::testing::commandOutput("command -v cmark-gfm").empty()) GTEST_SKIP() << "cmark-gfm is not installed";
    const Json opts = Json::Object{{"frontMatter", "none"}, {"footnotes", true}};
    std::size_t withNotes = 0;
    for (const char* folder : {"ooxml/tests/fixtures", "odf/tests/fixtures"}) {
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(QOR_SOURCE_DIR) / folder)) {
            std::string extension = entry.path().extension().string();
            if (extension != ".docx" && extension != ".odt") continue;
            Json request = Json::Object{{"opts", opts}};
            if (extension == ".docx") request.set("docxInclude", Json::Array{"layout"});
            std::string markdown = qor::testing::convertFile(entry.path(), request).output.markdown;
            if (markdown.find("[^") != std::string::npos) ++withNotes;
            expectReadBack(markdown, entry.path().filename().string());
        }
    }
    EXPECT_GE(withNotes, 5u);

    // Notes in a heading, a table cell, after emphasis and a link, holding
    // code and a quote, with marks that are and are not labels, and a note
    // inside a note.
    auto run = [](const char* text, Json props = Json::object()) {
        props.set("kind", "run");
        props.set("text", text);
        return props;
    };
    auto node = [](const char* kind, Json::Array children, Json props = Json::object()) {
        props.set("kind", kind);
        props.set("children", Json(std::move(children)));
        return props;
    };
    auto note = [&](Json::Array blocks, Json mark = nullptr) {
        return node("note", std::move(blocks), Json::Object{{"class", "footnote"}, {"mark", std::move(mark)}});
    };
    auto para = [&](Json::Array inlines) { return node("paragraph", std::move(inlines)); };
    Json code = Json::Object{{"kind", "codeBlock"}, {"info", ""}, {"text", "x = 1\n\ny = 2"}};
    Json document = node(
        "document",
        {node("heading", {run("Title"), note({para({run("on a heading")})}, "\u2020")}, Json::Object{{"level", 2}}),
         para({run("bold", Json::Object{{"bold", true}}), note({code}, "*"),
               run("link", Json::Object{{"link", "https://example.com/"}}), note({}, "a b"),
               note({node("blockquote", {para({run("quoted")})})}, "[x]")}),
         node("table", {node("row", {node("cell", {para({run("cell"), note({para({run("in a cell")})})})})},
                             Json::Object{{"header", false}})}),
         para({run("outer"), note({para({run("inner"), note({para({run("deep")})})})})})});
    expectReadBack(irToMd(document, Json::object(), opts).markdown, "awkward places");
}

}  // namespace
}  // namespace qor::core
