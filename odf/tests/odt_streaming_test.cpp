// A conversion through the entry reads an ODT body while it converts and
// writes it, one top-level block at a time: it must give what reading the
// whole document, converting it and writing the whole IR give.
#include <gtest/gtest.h>

#include "core/tests/fixture_conversion.h"
#include "odf/odt_reader.h"
#include "odf/odt_to_ir.h"
#include "odf/tests/odt_test_package.h"

namespace qor::odf {
namespace {

using fw::Json;

const std::string kSpecialStyles =
    R"(<office:document-styles xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
    R"(xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"><office:styles>)"
    R"(<style:style style:name="Preformatted_20_Text" style:family="paragraph"/>)"
    R"(<style:style style:name="Quotations" style:family="paragraph"/>)"
    R"(<style:style style:name="Horizontal_20_Line" style:family="paragraph"/>)"
    R"(</office:styles></office:document-styles>)";

std::string styled(const std::string& style, const std::string& text) {
    return R"(<text:p text:style-name=")" + style + R"(">)" + text + "</text:p>";
}

TEST(OdtStreaming, GivesWhatAWholeConversionGives) {
    auto files = qor::testing::filesEndingIn(std::filesystem::path(QOR_SOURCE_DIR) / "odf/tests/fixtures", ".odt");
    ASSERT_GE(files.size(), 4u);
    // Runs of code and quoted paragraphs that go on across body elements
    // and into a section, and end at a rule or the end of the body.
    const std::string code = styled("Preformatted_20_Text", "a = 1") + styled("P1", "b = 2");
    const std::string quote = styled("Quotations", "One.") + styled("Quotations", "");
    files.emplace_back(
        "runs.odt",
        testing::odt(code + "<text:section>" + code + "</text:section>" + quote + "<text:section>" + quote +
                         "</text:section>" + styled("Horizontal_20_Line", "") + code + quote,
                     R"(<style:style style:name="P1" style:family="paragraph" style:parent-style-name="Preformatted_20_Text"/>)",
                     {{"styles.xml", testing::bytesOf(kSpecialStyles)}}));
    qor::testing::expectStreamedAsWhole(
        files, {Json::object(),
                Json::Object{{"odtInclude", Json::Array{"toc"}}, {"opts", Json::Object{{"frontMatter", "none"}, {"footnotes", true}}}},
                Json::Object{{"outputBudget", Json::Object{{"bytes", 300}, {"overflow", "truncate"}}}}});
}

// Each block reaches the writer as soon as it is read: the blocks before a
// fault in content.xml are handed on before the fault is met, which is
// reported as it is when the body is read whole.
TEST(OdtStreaming, BlocksGoOnBeforeTheRestIsRead) {
    const Bytes bytes = testing::odt("<text:p>one</text:p><text:p>two</text:p><text:p><text:span></text:p>");
    std::string whole;
    try {
        readOdt(bytes);
    } catch (const fw::Error& e) {
        whole = e.code();
    }
    ASSERT_FALSE(whole.empty());

    auto document = readOdtDeferred(bytes);
    EXPECT_TRUE(document->body.empty());
    EXPECT_THROW(odtToIr(*static_cast<const TextDocument*>(document.get())), fw::Error);
    std::vector<std::string> seen;
    try {
        odtToIr(*document, Json::object(), [&](Json block) { seen.push_back(block["children"].asArray().at(0)["text"].asString()); });
        ADD_FAILURE() << "the fault was not met";
    } catch (const fw::Error& e) {
        EXPECT_EQ(e.code(), whole);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"one", "two"}));
}

}  // namespace
}  // namespace qor::odf
