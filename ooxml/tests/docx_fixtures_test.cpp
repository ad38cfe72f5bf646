// Documents made by pandoc and LibreOffice (scripts/fixtures/), converted
// end to end through the library entry, and checked word for word against
// what pandoc itself extracts when pandoc is installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>

#include "ooxml/tests/fixture_conversion.h"
#include "ooxml/docx_body.h"
#include "ooxml/docx_reader.h"

namespace qor::ooxml {
namespace {

using fw::Json;
using testing::convertFixture;
using testing::kFixtures;
using testing::readBytes;
using testing::run;

bool contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

TEST(DocxFixtures, PandocStructure) {
    for (const char* name : {"pandoc-structure.docx", "libreoffice-structure.docx"}) {
        SCOPED_TRACE(name);
        if (!std::filesystem::exists(kFixtures / name)) continue;
        auto result = convertFixture(name);
        const std::string& md = result.output.markdown;
        for (const char* piece : {"# Fixture Title\n", "# Heading one\n", "## Heading two\n", "###### Heading six\n",
                                  "**bold**", "[web link](https://example.com/page)", "> A quoted paragraph.",
                                  "> A second quoted paragraph.", "int main() {", "Nested bullet", "| **alpha** | 1 |",
                                  "|  | *empty name* |"})
            EXPECT_TRUE(contains(md, piece)) << piece << "\n" << md;
        // pandoc keeps the tasks in the bullet list before them; LibreOffice
        // numbers them apart, so they are lists of their own, kept apart by
        // the other marker.
        const bool pandoc = std::string_view(name).starts_with("pandoc");
        const char* tasks = pandoc ? "- Bullet after the numbered list\n- [ ] An open task\n- [x] A finished task\n"
                                   : "- Bullet after the numbered list\n\n* [ ] An open task\n\n- [x] A finished task\n";
        EXPECT_TRUE(contains(md, tasks)) << md;
        EXPECT_FALSE(contains(md, "The note's text.")) << md;
        ASSERT_EQ(result.output.assets.size(), 2u);
        EXPECT_TRUE(result.output.assets[1].bytes);
    }
    // pandoc names both pictures "Picture".
    auto pandoc = convertFixture("pandoc-structure.docx");
    EXPECT_EQ(pandoc.output.assets[0].name, "Picture");
    EXPECT_EQ(pandoc.output.assets[1].name, "Picture (2)");
    EXPECT_TRUE(contains(pandoc.output.markdown, "![Second picture](<Picture (2)>)"));
}

TEST(DocxFixtures, TrackedChangesAndToc) {
    std::string changes = convertFixture("pandoc-changes.docx").output.markdown;
    EXPECT_TRUE(contains(changes, "inserted words")) << changes;
    EXPECT_FALSE(contains(changes, "deleted words")) << changes;

    auto dropped = convertFixture("pandoc-toc.docx");
    EXPECT_EQ(dropped.output.losses.front(), (core::Loss{"block/dropped", "toc"}));
    auto kept = convertFixture("pandoc-toc.docx", Json::Object{{"docxInclude", Json::Array{"toc"}}});
    EXPECT_TRUE(contains(kept.output.markdown, "Table of Contents")) << kept.output.markdown;
}

TEST(DocxFixtures, TextBoxesFollowTheirParagraphOrList) {
    std::string md = convertFixture("libreoffice-textbox.docx").output.markdown;
    std::size_t at = 0;
    for (const char* piece : {"Host paragraph ends here.", "Text inside the box", "Item with box", "Second item",
                              "Box of the item", "Closing paragraph."}) {
        std::size_t found = md.find(piece, at);
        ASSERT_NE(found, std::string::npos) << piece << "\n" << md;
        at = found;
    }
}

// ---------------------------------------------------------------- differential check against pandoc

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || u >= 0x80) {
            word += c;
        } else if (!word.empty()) {
            out.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) out.push_back(word);
    return out;
}

// Words of what the converter drops on purpose: notes (and their numbers),
// comments, headers and footers.
std::multiset<std::string> droppedWords(const std::string& name) {
    auto model = docx::readDocx(readBytes(kFixtures / name));
    std::string text;
    for (const auto* notes : {&model->footnotes, &model->endnotes})
        if (*notes)
            for (const docx::Note& note : **notes) text += docx::toText(note.body) + " " + std::to_string(note.id) + " ";
    for (const auto* regions : {&model->headers, &model->footers})
        for (const auto& [id, region] : *regions) text += docx::toText(region.body) + " ";
    text += fw::xml::textContent(model->comments);
    auto list = words(text);
    return {list.begin(), list.end()};
}

// Words of the text boxes, which pandoc does not read.
std::multiset<std::string> textBoxWords(const std::string& name) {
    Package package = readPackage(readBytes(kFixtures / name));
    const Bytes& part = *package.part("/word/document.xml");
    fw::xml::Document document = fw::xml::parse(std::string(part.begin(), part.end()));
    std::string text;
    std::vector<const fw::xml::Node*> stack{document.root()};
    while (!stack.empty()) {
        const fw::xml::Node* node = stack.back();
        stack.pop_back();
        if (node->name() == "w:txbxContent") text += fw::xml::textContent(node) + " ";
        else stack.insert(stack.end(), node->children.begin(), node->children.end());
    }
    auto list = words(text);
    return {list.begin(), list.end()};
}

TEST(DocxFixtures, WordsMatchPandoc) {
    if (run("command -v pandoc").empty()) GTEST_SKIP() << "pandoc is not installed";
    auto templateFile = std::filesystem::temp_directory_path() / "qor-docx-plain.template";
    std::ofstream(templateFile) << "$title$\n$subtitle$\n$body$\n";
    for (const auto& entry : std::filesystem::directory_iterator(kFixtures)) {
        std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".docx") continue;
        SCOPED_TRACE(name);
        std::string md = convertFixture(name, Json::Object{{"docxInclude", Json::Array{"toc"}}}).output.markdown;
        // Link and picture destinations and task markers are not words of the
        // text; pandoc keeps the ballot boxes the markers came from.
        md = std::regex_replace(md, std::regex(R"(\]\((<[^>]*>|[^)\s]*)\))"), "]");
        md = std::regex_replace(md, std::regex(R"(([-*+]|[0-9]+[.)]) \[[ x]\] )"), "$1 ");
        std::string reference = run("pandoc -s -t plain --template=" + templateFile.string() + " '" +
                                    entry.path().string() + "'");
        auto ours = words(md);
        auto theirs = words(reference);
        std::multiset<std::string> missing(theirs.begin(), theirs.end());
        missing.erase("\u2610");
        missing.erase("\u2612");
        auto boxes = textBoxWords(name);
        std::vector<std::string> extra;
        for (const std::string& word : ours) {
            auto it = missing.find(word);
            if (it != missing.end()) missing.erase(it);
            else if (!boxes.count(word)) extra.push_back(word);
        }
        auto dropped = droppedWords(name);
        std::vector<std::string> unexplained;
        for (const std::string& word : missing)
            if (!dropped.count(word)) unexplained.push_back(word);
        EXPECT_TRUE(extra.empty()) << "words only in our Markdown: " << ::testing::PrintToString(extra);
        EXPECT_TRUE(unexplained.empty()) << "words only in pandoc's text: " << ::testing::PrintToString(unexplained);
    }
}

}  // namespace
}  // namespace qor::ooxml
