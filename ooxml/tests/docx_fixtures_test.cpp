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

#include "core/tests/fixture_conversion.h"
#include "ooxml/docx_body.h"
#include "ooxml/docx_reader.h"

namespace qor::ooxml {
namespace {

using fw::Json;

// Runs stored DOCX files through the converter and holds the results against fixed expectations,
// then against pandoc's own reading of the same files. The fixed tests search the Markdown for
// pieces, or compare the whole text and the list of losses. The differential check reduces both
// outputs to words and cancels them one for one. What remains must be explained by droppedWords or
// textBoxWords, which open the same file again without going through the conversion. The fixture
// path starts from QOR_SOURCE_DIR, so the tests do not depend on the working directory.
const std::filesystem::path kFixtures = std::filesystem::path(QOR_SOURCE_DIR) / "ooxml/tests/fixtures";

core::ConversionResult convertFixture(const std::string& name, Json extra = Json::object()) {
    return qor::testing::convertFile(kFixtures / name, std::move(extra));
}

bool contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

TEST(DocxFixtures, PandocStructure) {
    for (const char* name : {"pandoc-structure.docx", "libreoffice-structure.docx"}) {
        SCOPED_TRACE(name);
        // A fixture that is not on disk is passed over without failing; the conversion after the
        // loop needs pandoc-structure.docx in any case.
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
        // In the LibreOffice form three lists stand in a row, marked "-", "*" and "-". Neighbours
        // need different markers because Markdown would otherwise read them as one list.
        const char* tasks = pandoc ? "- Bullet after the numbered list\n- [ ] An open task\n- [x] A finished task\n"
                                   : "- Bullet after the numbered list\n\n* [ ] An open task\n\n- [x] A finished task\n";
        EXPECT_TRUE(contains(md, tasks)) << md;
        EXPECT_FALSE(contains(md, "The note's text.")) << md;
        // An ASSERT, because the next line indexes the second asset and must not run when there
        // are fewer.
        ASSERT_EQ(result.output.assets.size(), 2u);
        EXPECT_TRUE(result.output.assets[1].bytes);
    }
    // pandoc names both pictures "Picture".
    auto pandoc = convertFixture("pandoc-structure.docx");
    EXPECT_EQ(pandoc.output.assets[0].name, "Picture");
    EXPECT_EQ(pandoc.output.assets[1].name, "Picture (2)");
    // The second picture's name holds a space and parentheses, so its link destination has to
    // stand in angle brackets to stay valid Markdown.
    EXPECT_TRUE(contains(pandoc.output.markdown, "![Second picture](<Picture (2)>)"));
}

TEST(DocxFixtures, TrackedChangesAndToc) {
    std::string changes = convertFixture("pandoc-changes.docx").output.markdown;
    EXPECT_TRUE(contains(changes, "inserted words")) << changes;
    EXPECT_FALSE(contains(changes, "deleted words")) << changes;

    auto dropped = convertFixture("pandoc-toc.docx");
    // The table of contents is left out by default, and that must be the first loss recorded.
    // Naming "toc" in `docxInclude` brings it back.
    EXPECT_EQ(dropped.output.losses.front(), (core::Loss{"block/dropped", "toc"}));
    auto kept = convertFixture("pandoc-toc.docx", Json::Object{{"docxInclude", Json::Array{"toc"}}});
    EXPECT_TRUE(contains(kept.output.markdown, "Table of Contents")) << kept.output.markdown;
}

TEST(DocxFixtures, TextBoxesFollowTheirParagraphOrList) {
    std::string md = convertFixture("libreoffice-textbox.docx").output.markdown;
    // Each search starts where the last piece was found, so the pieces must occur in this order
    // and not merely be present. "Second item" before "Box of the item" shows that the box's text
    // comes after the whole list instead of splitting it.
    std::size_t at = 0;
    for (const char* piece : {"Host paragraph ends here.", "Text inside the box", "Item with box", "Second item",
                              "Box of the item", "Closing paragraph."}) {
        std::size_t found = md.find(piece, at);
        ASSERT_NE(found, std::string::npos) << piece << "\n" << md;
        at = found;
    }
}

// Shared by the exact comparisons and the pandoc check. The latter sets `docxInclude` itself, so
// what it takes from here is `opts`.
const Json kFootnotes = Json::Object{{"docxInclude", Json::Array{"layout"}},
                                     {"opts", Json::Object{{"frontMatter", "none"}, {"footnotes", true}}}};

// Joins the losses into one string, so that a single comparison covers their number, order and
// content; no losses give an empty string. Two dropped notes read "note/dropped footnote 20;
// note/dropped footnote 21".
std::string lossText(const std::vector<core::Loss>& losses) {
    std::string out;
    for (const core::Loss& loss : losses) out += (out.empty() ? "" : "; ") + loss.code + " " + loss.detail;
    return out;
}

// Notes, character and list styles, line breaks, raised text, rules and a
// drop cap as pandoc, LibreOffice and python-docx write them.
TEST(DocxFixtures, WhatAReaderSees) {
    // `markdown` is the entire expected output and `losses` is in the form lossText writes.
    // `footnotes` chooses between kFootnotes and the default options.
    struct Case {
        const char* name;
        bool footnotes;
        std::string markdown;
        std::string losses;
    };
    // One paragraph of three lines: a backslash at the end of a line is Markdown's hard line
    // break. All three documents hold it, so it is written once.
    const std::string address = "Ada Lovelace\\\n12 Example Street\\\nLondon\n";
    // Raised and lowered digits come out as characters (m², H₂O), while the raised "st" stays
    // plain text and is reported as a loss by default, but not with kFootnotes. Footnotes and
    // endnotes share one numbering, and a note with a mark of its own keeps that mark as its
    // label, as in [^*].
    const Case cases[] = {
        {"pandoc-notes.docx", false,
         "A paragraph with a note. It calls `printf` in code and a second note.\n\n---\n\n" + address +
             "\nArea in m², water is H₂O, and the 1st of May.\n",
         "note/dropped footnote 20; note/dropped footnote 21; inline/script-degraded superscript st"},
        {"pandoc-notes.docx", true,
         "A paragraph with a note.[^1] It calls `printf` in code and a second note.[^2]\n\n---\n\n" + address +
             "\nArea in m², water is H₂O, and the 1st of May.\n\n"
             "[^1]: A note holding a list and a table:\n\n    - first point\n    - second point\n\n"
             "    | Key | Value |\n    | --- | --- |\n    | a | 1 |\n\n[^2]: A plain note.\n",
         ""},
        {"libreoffice-notes.docx", false, "Body with a footnote and an endnote and a marked one.\n\n---\n\n" + address,
         "note/dropped footnote 2; note/dropped endnote 2; note/dropped footnote 3"},
        {"libreoffice-notes.docx", true,
         "Body with a footnote[^1] and an endnote[^2] and a marked one[^*].\n\n---\n\n" + address +
             "\n[^1]: First footnote.\n\n[^2]: An endnote.\n\n[^*]: Starred note.\n",
         ""},
        {"python-docx-styles.docx", false,
         "Styled runs: **strong**, *emphasis*, `verbatim` and not bold.\n\n- First bullet\n- Second bullet\n\n"
         "1. First step\n2. Second step\n\n" + address +
             "\nArea in m², water is H₂O, on the 1st of May.\n\n---\n\nOnce upon a time the story began.\n",
         "inline/script-degraded superscript st"},
    };
    for (const Case& c : cases) {
        // The same document appears with and without footnotes, so the trace names the mode as
        // well.
        SCOPED_TRACE(std::string(c.name) + (c.footnotes ? " with footnotes" : ""));
        auto result = convertFixture(c.name, c.footnotes ? kFootnotes : Json::object());
        EXPECT_EQ(result.output.markdown, c.markdown);
        EXPECT_EQ(lossText(result.output.losses), c.losses);
    }
}

// ---------------------------------------------------------------- differential check against pandoc

// Words of what the converter drops on purpose: notes (and their numbers),
// comments, headers and footers.
std::multiset<std::string> droppedWords(const std::string& name) {
    // Takes the words from the document model and not from the converted Markdown, so that a word
    // lost by mistake in the body is not excused here.
    auto model = docx::readDocx(qor::testing::readBytes(kFixtures / name));
    std::string text;
    // Either kind of note may be absent from the model, hence the test before the second
    // dereference. The space after each text keeps the last word of one note from running into the
    // first of the next.
    for (const auto* notes : {&model->footnotes, &model->endnotes})
        if (*notes)
            for (const docx::Note& note : **notes) text += docx::toText(note.body) + " " + std::to_string(note.id) + " ";
    for (const auto* regions : {&model->headers, &model->footers})
        for (const auto& [id, region] : *regions) text += docx::toText(region.body) + " ";
    text += fw::xml::textContent(model->comments);
    auto list = qor::testing::words(text);
    return {list.begin(), list.end()};
}

// Words of the text boxes, which pandoc does not read.
std::multiset<std::string> textBoxWords(const std::string& name) {
    Package package = readPackage(qor::testing::readBytes(kFixtures / name));
    // The part is dereferenced without a test, so every DOCX fixture must keep its main part under
    // this name.
    const Bytes& part = *package.part("/word/document.xml");
    // The raw part is parsed with no markup compatibility step, so a box written both as a choice
    // and as its fallback is gathered twice. This does no harm, because the caller only asks
    // whether a word occurs.
    fw::xml::Document document = fw::xml::parse(std::string(part.begin(), part.end()));
    std::string text;
    std::vector<const fw::xml::Node*> stack{document.root()};
    while (!stack.empty()) {
        const fw::xml::Node* node = stack.back();
        stack.pop_back();
        // The walk does not go below a text box, since its text content already includes any box
        // nested in it. Children are popped last first; the order of the words is lost in the
        // multiset anyway.
        if (node->name() == "w:txbxContent") text += fw::xml::textContent(node) + " ";
        else stack.insert(stack.end(), node->children.begin(), node->children.end());
    }
    auto list = qor::testing::words(text);
    return {list.begin(), list.end()};
}

// Words of every fixture against pandoc's plain text: by default, where
// notes are left out, and with notes kept as footnotes. Note labels are
// not words: pandoc numbers every note where custom marks may stand, and
// writes raised text it has no characters for as "1^(st)".
void expectWordsMatchPandoc(bool footnotes) {
    // The skip returns from this function only, so the tests that call it must have nothing after
    // the call.
    if (qor::testing::commandOutput("command -v pandoc").empty()) GTEST_SKIP() << "pandoc is not installed";
    auto templateFile = std::filesystem::temp_directory_path() / "qor-docx-plain.template";
    // pandoc holds title and subtitle as metadata apart from the body, so the template puts them
    // back into the text. The unnamed stream is destroyed at the end of the statement, which
    // writes the file out before pandoc reads it.
    std::ofstream(templateFile) << "$title$\n$subtitle$\n$body$\n";
    for (const auto& entry : std::filesystem::directory_iterator(kFixtures)) {
        std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".docx") continue;
        SCOPED_TRACE(name);
        Json request = footnotes ? kFootnotes : Json::object();
        // The table of contents is always asked for, because pandoc's text has it too.
        request.set("docxInclude", footnotes ? Json::Array{"toc", "layout"} : Json::Array{"toc"});
        std::string md = convertFixture(name, request).output.markdown;
        // Link and picture destinations and task markers are not words of the
        // text; pandoc keeps the ballot boxes the markers came from.
        md = std::regex_replace(md, std::regex(R"(\]\((<[^>]*>|[^)\s]*)\))"), "]");
        // Drops the box but keeps the list marker: "- [x] A finished task" becomes "- A finished
        // task".
        md = std::regex_replace(md, std::regex(R"(([-*+]|[0-9]+[.)]) \[[ x]\] )"), "$1 ");
        md = std::regex_replace(md, std::regex(R"(\[\^[^\]\s]+\])"), " ");
        std::string reference = qor::testing::commandOutput("pandoc -s -t plain --template=" + templateFile.string() + " '" +
                                    entry.path().string() + "'");
        reference = std::regex_replace(reference, std::regex(R"(\[[0-9]+\])"), " ");
        // Joins raised or lowered text to its word again, "1^(st)" to "1st", as our Markdown
        // writes it.
        reference = std::regex_replace(reference, std::regex(R"([\^_]\(([^)\s]*)\))"), "$1");
        auto ours = qor::testing::words(md);
        auto theirs = qor::testing::words(reference);
        // Begins as all of pandoc's words; each of ours then strikes one out, and what is left is
        // what we lack.
        std::multiset<std::string> missing(theirs.begin(), theirs.end());
        // Erasing by value removes every occurrence of the ballot box, unlike the erase by
        // iterator below.
        missing.erase("\u2610");
        missing.erase("\u2612");
        auto boxes = textBoxWords(name);
        std::vector<std::string> extra;
        for (const std::string& word : ours) {
            auto it = missing.find(word);
            // Erases a single occurrence, so repeated words are counted. If pandoc has "a a b" and
            // we have "a b c", one "a" stays missing and "c" is extra unless a text box holds it.
            if (it != missing.end()) missing.erase(it);
            else if (!boxes.count(word)) extra.push_back(word);
        }
        // With footnotes on nothing is excused: every word pandoc prints, those of the notes
        // included, must be in our Markdown.
        auto dropped = footnotes ? std::multiset<std::string>() : droppedWords(name);
        std::vector<std::string> unexplained;
        for (const std::string& word : missing)
            if (!dropped.count(word)) unexplained.push_back(word);
        EXPECT_TRUE(extra.empty()) << "words only in our Markdown: " << ::testing::PrintToString(extra);
        EXPECT_TRUE(unexplained.empty()) << "words only in pandoc's text: " << ::testing::PrintToString(unexplained);
    }
}

TEST(DocxFixtures, WordsMatchPandoc) { expectWordsMatchPandoc(false); }

TEST(DocxFixtures, WordsWithFootnotesMatchPandocIncludingNotes) { expectWordsMatchPandoc(true); }

}  // namespace
}  // namespace qor::ooxml
