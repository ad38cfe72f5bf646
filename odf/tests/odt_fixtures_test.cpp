// Documents made by pandoc and LibreOffice (scripts/fixtures/make_odt_fixtures.sh),
// converted end to end through the library entry, checked for structure
// where pandoc's own ODT reading is weak, and word for word against
// `pandoc -f odt -t plain` when pandoc is installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "core/tests/fixture_conversion.h"
#include "odf/odf_names.h"
#include "odf/odf_package.h"

namespace qor::odf {
namespace {

using fw::Json;

const std::filesystem::path kFixtures = std::filesystem::path(QOR_SOURCE_DIR) / "odf/tests/fixtures";

core::ConversionResult convertFixture(const std::string& name, Json extra = Json::object()) {
    return qor::testing::convertFile(kFixtures / name, std::move(extra));
}

bool contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

TEST(OdtFixtures, PandocStructure) {
    for (const char* name : {"pandoc-structure.odt", "pandoc-toc.odt"}) {
        SCOPED_TRACE(name);
        auto result = convertFixture(name);
        const std::string& md = result.output.markdown;
        for (const char* piece :
             {"# Heading one\n", "###### Heading six\n", "**bold**, *italic*, ~~struck~~ and `code` text",
              "[web link](https://example.com/page)", "> A quoted paragraph.\n>\n> A second quoted paragraph.",
              "```\nint main() {\n    return 0;\n}\n```", "2. Second numbered\n   - Nested bullet\n",
              "- [ ] An open task\n- [x] A finished task\n", "| **alpha** | 1 |\n| beta | *empty name* |",
              "\n---\n\nLast paragraph."})
            EXPECT_TRUE(contains(md, piece)) << piece << "\n" << md;
        ASSERT_EQ(result.output.assets.size(), 1u);
        EXPECT_TRUE(result.output.assets[0].bytes);
    }
}

TEST(OdtFixtures, LibreOfficeFeatures) {
    auto result = convertFixture("libreoffice-features.odt");
    const std::string& md = result.output.markdown;
    for (const char* piece :
         {"# 1. Introduction\n", "## 1.1 Scope\n", "### a) Lists\n", "# 2. Tables and frames\n",
          "Plain words with **strong words**, *leaning words*, red words and `source words`; a [link to a site](https://example.org/).",
          "```\nfor (int i = 0; i < 3; ++i)\n    print(i);\n```", "> A quoted line.\n>\n> Another quoted line.\n\n---\n",
          "- Bullet one\n  1. Lettered inside\n- [ ] Open task\n- [x] Done task\n", "1. Numbered one\n2. Numbered two\n",
          "| Head A | Head B | Head C |\n| --- | --- | --- |\n| Merged cell | **Bold cell** |\n| Left | Middle | Right |",
          "![A red square](<Red picture>)", "Inside the section.", "Kept text."})
        EXPECT_TRUE(contains(md, piece)) << piece << "\n" << md;
    EXPECT_FALSE(contains(md, "removed words"));
    EXPECT_FALSE(contains(md, "Running header text"));
    ASSERT_EQ(result.output.assets.size(), 1u);
    EXPECT_EQ(result.output.assets[0].name, "Red picture");

    auto withToc = convertFixture("libreoffice-features.odt", Json::Object{{"odtInclude", Json::Array{"toc"}}});
    EXPECT_TRUE(contains(withToc.output.markdown, "Contents\n\n1\\. Introduction 1\n\n1.1 Scope 1\n"))
        << withToc.output.markdown;
    auto full = convertFixture("libreoffice-features.odt", Json::Object{{"opts", Json::object()}});
    EXPECT_TRUE(contains(full.output.markdown, "title: \"Features of Writer\"\n")) << full.output.markdown;
}

// ---------------------------------------------------------------- differential check against pandoc

// Words of the content.xml elements of these names.
std::multiset<std::string> wordsOf(const std::string& name, std::initializer_list<std::string_view> elements) {
    Package package = readPackage(qor::testing::readBytes(kFixtures / name));
    fw::xml::Document content = fw::xml::parse(decodeText(*package.part("content.xml")));
    std::string text;
    std::vector<const Node*> stack{content.root()};
    while (!stack.empty()) {
        const Node* node = stack.back();
        stack.pop_back();
        bool wanted = false;
        for (std::string_view element : elements) wanted = wanted || isNamed(node, element);
        if (!wanted) {
            stack.insert(stack.end(), node->children.begin(), node->children.end());
            continue;
        }
        // Every text node apart, so that a note's number and body stay two words.
        std::vector<const Node*> inside{node};
        while (!inside.empty()) {
            const Node* at = inside.back();
            inside.pop_back();
            if (at->isText()) text += std::string(at->value()) + " ";
            else inside.insert(inside.end(), at->children.begin(), at->children.end());
        }
    }
    auto list = qor::testing::words(text);
    return {list.begin(), list.end()};
}

TEST(OdtFixtures, WordsMatchPandoc) {
    if (qor::testing::commandOutput("command -v pandoc").empty()) GTEST_SKIP() << "pandoc is not installed";
    for (const auto& entry : std::filesystem::directory_iterator(kFixtures)) {
        std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".odt") continue;
        SCOPED_TRACE(name);
        std::string md = convertFixture(name, Json::Object{{"odtInclude", Json::Array{"toc"}}}).output.markdown;
        // Link and picture destinations and task markers are not words of the text.
        md = std::regex_replace(md, std::regex(R"(\]\((<[^>]*>|[^)\s]*)\))"), "]");
        md = std::regex_replace(md, std::regex(R"(([-*+]|[0-9]+[.)]) \[[ x]\] )"), "$1 ");
        auto ours = qor::testing::words(md);
        auto theirs = qor::testing::words(qor::testing::commandOutput("pandoc -f odt -t plain '" + entry.path().string() + "'"));
        std::multiset<std::string> missing(theirs.begin(), theirs.end());
        // pandoc keeps the ballot boxes our task markers came from, and the
        // numbers of notes; the Markdown writer drops notes and their text,
        // and text boxes standing in a paragraph leave only a loss.
        missing.erase("\u2610");
        missing.erase("\u2612");
        auto dropped = wordsOf(name, {"text:note", "draw:text-box"});
        // pandoc leaves out the table of contents (which we keep on request),
        // header rows, sections, and the titles of pictures (our alt text).
        // Outline numbers and letters are written into our headings.
        auto added = wordsOf(name, {"text:table-of-content", "table:table-header-rows", "text:section", "svg:title",
                                    "svg:desc"});
        std::vector<std::string> extra;
        for (const std::string& word : ours) {
            auto it = missing.find(word);
            if (it != missing.end()) missing.erase(it);
            else if (!added.count(word) && !std::regex_match(word, std::regex("[0-9a-z]"))) extra.push_back(word);
        }
        std::vector<std::string> unexplained;
        for (const std::string& word : missing)
            if (!dropped.count(word) && !std::regex_match(word, std::regex("[0-9]+"))) unexplained.push_back(word);
        EXPECT_TRUE(extra.empty()) << "words only in our Markdown: " << ::testing::PrintToString(extra);
        EXPECT_TRUE(unexplained.empty()) << "words only in pandoc's text: " << ::testing::PrintToString(unexplained);
    }
}

}  // namespace
}  // namespace qor::odf
