// A conversion through the entry reads a DOCX body while it converts and
// writes it, one top-level block at a time: it must give what reading the
// whole model, converting it and writing the whole IR give.
#include <gtest/gtest.h>

#include "ooxml/docx_reader.h"
#include "ooxml/docx_to_ir.h"
#include "ooxml/ooxml_errors.h"
#include "ooxml/tests/docx_test_package.h"
#include "ooxml/tests/fixture_conversion.h"

namespace qor::ooxml::docx {
namespace {

using fw::Json;

std::string para(const std::string& text) { return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>"; }

// A package whose main part is `document`, written whole.
Bytes withMainPart(const std::string& document) {
    auto entries = testing::docxEntries("");
    entries[2].second = testing::bytesOf("<w:document " + testing::kWordNamespaces + ">" + document + "</w:document>");
    return testing::zipOf(entries);
}

TEST(DocxStreaming, GivesWhatAWholeConversionGives) {
    auto files = qor::testing::filesEndingIn(testing::kFixtures, ".docx");
    ASSERT_GE(files.size(), 7u);
    // A body that only markup compatibility brings to its place, and one
    // after a background.
    files.emplace_back("lifted.docx", withMainPart("<mc:AlternateContent><mc:Fallback><w:body>" + para("lifted") +
                                                   "</w:body></mc:Fallback></mc:AlternateContent>"));
    files.emplace_back("background.docx",
                       withMainPart(R"(<w:background w:color="FFFFFF"/><w:body>)" + para("after") + "</w:body>"));
    qor::testing::expectStreamedAsWhole(
        files, {Json::object(),
                Json::Object{{"docxInclude", Json::Array{"toc", "layout"}},
                             {"opts", Json::Object{{"frontMatter", "none"}, {"footnotes", true}}}},
                Json::Object{{"docxInclude", Json::Array{"layout"}}},
                Json::Object{{"outputBudget", Json::Object{{"bytes", 300}, {"overflow", "truncate"}}}}});
}

// Each block reaches the writer as soon as it is read: the blocks before a
// fault in the main part are handed on before the fault is met, and the
// fault is reported as it is when the body is read whole.
TEST(DocxStreaming, BlocksGoOnBeforeTheRestIsRead) {
    auto model = readDocxDeferred(withMainPart("<w:body>" + para("one") + para("two") + "<w:p><w:r></w:p></w:body>"));
    EXPECT_TRUE(model->body.empty());
    EXPECT_THROW(docxToIr(*static_cast<const DocxModel*>(model.get())), fw::Error);

    std::vector<std::string> seen;
    try {
        docxToIr(*model, Json::object(), [&](Json block) { seen.push_back(block["children"].asArray().at(0)["text"].asString()); });
        ADD_FAILURE() << "the fault was not met";
    } catch (const ParseError& e) {
        EXPECT_EQ(e.code(), "docx/invalid-xml");
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"one", "two"}));
}

}  // namespace
}  // namespace qor::ooxml::docx
