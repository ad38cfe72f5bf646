// Decks made by pandoc and LibreOffice Impress
// (scripts/fixtures/make_pptx_fixtures.sh), converted end to end through the
// library entry, and their slide text checked against the text of
// LibreOffice's PDF export when LibreOffice and pdftotext are installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "ooxml/pptx_reader.h"
#include "ooxml/tests/fixture_conversion.h"

namespace qor::ooxml {
namespace {

using fw::Json;
using testing::convertFixture;
using testing::kFixtures;
using testing::run;

TEST(PptxFixtures, PandocDeckWithNotes) {
    // Passing an empty opts object brings the front matter back, which holds the deck's title; the
    // other conversions of this test leave it out.
    auto titled = convertFixture("pandoc-deck.pptx", Json::Object{{"opts", Json::Object{}}}).output;
    EXPECT_NE(titled.markdown.find("title: \"Team meeting\"\n"), std::string::npos);
    auto withNotes = convertFixture("pandoc-deck.pptx", Json::Object{{"includeNotes", true}}).output;
    // The two paragraphs of a note become one quote with a hard line break between them. The
    // picture shown on two slides keeps the name image1.png both times.
    EXPECT_EQ(withNotes.markdown,
              "## Team meeting\n\n\n\n## Agenda\n\nWelcome and introductions\n\nWho is who\n\nDeeper still\n\n"
              "Read the full report online\n\n> Greet everyone first.\\\n> Then show the report link.\n\n"
              "## Figures\n\nA slide without any title\n\n![fig:\n\nred.png](image1.png)\n\nRed square\n\n"
              "## Pictures again\n\n![fig:\n\nred.png](image1.png)\n\nRed again\n\n> The same picture as before.\n");
    // Notes that are written out are no loss, so what remains is the table and the slide without a
    // title.
    EXPECT_EQ(withNotes.losses, (std::vector<core::Loss>{{"slides/media-dropped", "table"}, {"slides/untitled", ""}}));
    auto without = convertFixture("pandoc-deck.pptx").output;
    // Notes are the only source of quotes in this deck, so no quote mark may be left.
    EXPECT_EQ(without.markdown.find("> "), std::string::npos);
    // The vectors are compared in order and with repeats: each of the two slides with notes adds
    // its own entry at its place in the deck.
    EXPECT_EQ(without.losses, (std::vector<core::Loss>{{"slides/notes-omitted", ""},
                                                       {"slides/media-dropped", "table"},
                                                       {"slides/untitled", ""},
                                                       {"slides/notes-omitted", ""}}));
}

TEST(PptxFixtures, LibreOfficeNotesAndShapes) {
    auto resaved = convertFixture("libreoffice-resaved.pptx", Json::Object{{"includeNotes", true}}).output;
    // These checks look for fragments, so the rest of the resaved deck's text may differ without
    // failing them.
    EXPECT_NE(resaved.markdown.find("## Agenda\n"), std::string::npos);
    EXPECT_NE(resaved.markdown.find("> Greet everyone first.\\\n> Then show the report link.\n"), std::string::npos);
    EXPECT_NE(resaved.markdown.find("> The same picture as before.\n"), std::string::npos);

    // Text boxes only (no placeholders): every slide is untitled; the group's
    // boxes are read; two different pictures share the name "Logo".
    auto shapes = convertFixture("libreoffice-shapes.pptx").output;
    EXPECT_EQ(shapes.markdown,
              "Opening words\n\nWelcome and introductions\n\nWho is who\n\nRead the full report online\n\n"
              "Numbers in a table and a chart\n\nLeft box\n\nRight box\n\n![Red square](image1.png)\n\n"
              "![Blue square](image2.png)\n\nThe red square again\n\n![Red again](image1.png)\n");
    // A slide's untitled entry comes after the losses of its shapes, so the table and the chart
    // belong to the second of four slides.
    EXPECT_EQ(shapes.losses, (std::vector<core::Loss>{{"slides/untitled", ""},
                                                      {"slides/media-dropped", "table"},
                                                      {"slides/media-dropped", "chart"},
                                                      {"slides/untitled", ""},
                                                      {"slides/untitled", ""},
                                                      {"slides/untitled", ""}}));
    // Three pictures are written but two assets are kept, because the red square is stored once.
    ASSERT_EQ(shapes.assets.size(), 2u);
}

// A bullet LibreOffice draws: "•", "–" and the like, or one character of
// the private use area (U+E000 to U+F8FF) that symbol fonts use.
bool isBullet(const std::string& word) {
    static const std::set<std::string> kBullets = {"•", "–", "◦", "▪", "■", "►", "✓", "➢"};
    // A plain char may be signed, and 0xEE would then compare as a negative number.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(word[i]); };
    // In UTF-8 the range runs from EE 80 80 to EF A3 BF. A first byte of EE covers U+E000 to
    // U+EFFF; after EF the second byte must stay below A4, since EF A4 80 is already U+F900. The
    // size is tested first, so a shorter word is never indexed past its end.
    bool privateUse = word.size() == 3 && (byte(0) == 0xEE || (byte(0) == 0xEF && byte(1) < 0xA4));
    return privateUse || kBullets.count(word) > 0;
}

// The words of what the conversion drops on purpose: the text of tables.
std::set<std::string> droppedWords(const std::filesystem::path& path) {
    auto bytes = testing::readBytes(path);
    // Groups must be typed here, or a table inside a group would not be reached and its words
    // would be reported as missing.
    auto model = pptx::readPptx(bytes, {.typedGroups = true});
    // One set serves the whole deck, so it keeps neither the order of the words nor how often or
    // on which slide they occur.
    std::set<std::string> words;
    // The lambda calls itself for nested groups, so it needs a named std::function that it can
    // capture by reference.
    std::function<void(const std::vector<pptx::Shape>&)> walk = [&](const std::vector<pptx::Shape>& shapes) {
        for (const pptx::Shape& shape : shapes) {
            if (const auto* group = std::get_if<pptx::Group>(&shape)) walk(group->shapes);
            if (const auto* table = std::get_if<pptx::Table>(&shape))
                for (const auto& row : table->rows)
                    for (const auto& cell : row)
                        for (const auto& paragraph : cell.txBody.paragraphs)
                            for (std::string& word : qor::testing::words(paragraph.text())) words.insert(std::move(word));
        }
    };
    for (const pptx::Slide& slide : model->presentation.slides) walk(slide.shapes);
    return words;
}

TEST(PptxFixtures, SlideTextMatchesLibreOfficePdf) {
    // The shell prints nothing for a command it cannot find, and the test is then skipped instead
    // of failing.
    if (run("command -v soffice").empty() || run("command -v pdftotext").empty())
        GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    qor::testing::TempDir temp;
    const std::filesystem::path& work = temp.path;
    std::vector<std::string> names;
    std::string files;
    for (const auto& entry : std::filesystem::directory_iterator(kFixtures))
        if (entry.path().extension() == ".pptx") {
            names.push_back(entry.path().stem().string());
            // The quotes keep a path with spaces in one piece; all decks go into a single run of
            // LibreOffice.
            files += " '" + entry.path().string() + "'";
        }
    // A profile of its own keeps this run apart from a LibreOffice the user may have open. Error
    // output is dropped, so a failed conversion shows up as a missing PDF below.
    run("soffice -env:UserInstallation=file://" + work.string() + "/profile --headless --convert-to pdf --outdir '" +
        work.string() + "'" + files + " 2>/dev/null");
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        auto pdf = work / (name + ".pdf");
        ASSERT_TRUE(std::filesystem::exists(pdf));
        std::vector<std::string> theirs;
        // The PDF holds the bullets as drawn characters, which the Markdown text does not have in
        // that form, so they are left out of the comparison.
        for (std::string& word : qor::testing::words(run("pdftotext '" + pdf.string() + "' -")))
            if (!isBullet(word)) theirs.push_back(std::move(word));
        // Without this check an empty PDF text would pass, as the loop below would have nothing to
        // compare.
        ASSERT_FALSE(theirs.empty());
        std::vector<std::string> ours = qor::testing::words(convertFixture(name + ".pptx").output.markdown);
        std::set<std::string> dropped = droppedWords(kFixtures / (name + ".pptx"));
        // Each of their words is found after the previous one, unless the
        // conversion drops it.
        std::size_t at = 0;
        // The search moves forward only. With our words A B C and theirs A C, A is found at 0 and
        // sets the start to 1, then C is found at 2 and sets it to 3; the extra B is passed over.
        // A word that is not found leaves the start where it was and must come from a table.
        for (const std::string& word : theirs) {
            auto found = std::find(ours.begin() + static_cast<std::ptrdiff_t>(at), ours.end(), word);
            if (found != ours.end()) at = static_cast<std::size_t>(found - ours.begin()) + 1;
            else EXPECT_TRUE(dropped.count(word)) << "missing or out of order: " << word;
        }
    }
}

}  // namespace
}  // namespace qor::ooxml
