// A conversion through the entry reads a DOCX body while it converts and
// writes it, one top-level block at a time: it must give what reading the
// whole model, converting it and writing the whole IR give.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/entry.h"
#include "core/md_writer.h"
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

core::RadozModule& radoz() {
    static fw::ModuleRuntime runtime;
    static bool registered = (core::registerLibrary(runtime), true);
    (void)registered;
    return *runtime.resolveAs<core::RadozModule>("radoz");
}

std::string described(const core::MarkdownResult& result) {
    std::string out = result.markdown + "\n-- losses\n";
    for (const core::Loss& loss : result.losses) out += loss.code + " " + loss.detail + "\n";
    out += "-- anchors\n";
    for (const core::Anchor& anchor : result.anchors) out += std::to_string(anchor.level) + " " + anchor.anchor + "\n";
    out += "-- assets\n";
    for (const core::Asset& asset : result.assets)
        out += asset.name + " " + std::to_string(asset.bytes ? asset.bytes->size() : 0) + "\n";
    return out;
}

// The Markdown, losses, anchors and assets of a whole conversion: the model
// read, then converted, then written.
std::string wholeConversion(const Json& request) {
    core::ReadResult read = radoz().toIr(request);
    Json losses = Json::array();
    for (const core::Loss& loss : read.conversion.losses) losses.push(Json::Object{{"code", loss.code}, {"detail", loss.detail}});
    Json opts = request["opts"];
    if (request.has("outputBudget")) opts.set("outputBudget", request["outputBudget"]);
    return described(core::irToMd(read.conversion.ir, Json::Object{{"losses", losses}}, opts));
}

TEST(DocxStreaming, GivesWhatAWholeConversionGives) {
    std::vector<std::pair<std::string, Bytes>> files;
    for (const auto& entry : std::filesystem::directory_iterator(testing::kFixtures))
        if (entry.path().extension() == ".docx")
            files.emplace_back(entry.path().filename().string(), testing::readBytes(entry.path()));
    ASSERT_GE(files.size(), 7u);
    // A body that only markup compatibility brings to its place, and one
    // after a background; lists and quotes spanning several body children.
    files.emplace_back("lifted.docx", withMainPart("<mc:AlternateContent><mc:Fallback><w:body>" + para("lifted") +
                                                   "</w:body></mc:Fallback></mc:AlternateContent>"));
    files.emplace_back("background.docx",
                       withMainPart(R"(<w:background w:color="FFFFFF"/><w:body>)" + para("after") + "</w:body>"));

    const Json layoutAndToc = Json::Array{"toc", "layout"};
    const std::vector<Json> variants = {
        Json::object(),
        Json::Object{{"docxInclude", layoutAndToc}, {"opts", Json::Object{{"frontMatter", "none"}, {"footnotes", true}}}},
        Json::Object{{"docxInclude", Json::Array{"layout"}}},
        Json::Object{{"outputBudget", Json::Object{{"bytes", 300}, {"overflow", "truncate"}}}},
    };
    for (const auto& [name, bytes] : files) {
        for (const Json& variant : variants) {
            Json request = Json::Object{{"name", name},
                                        {"bytes", Json::binary(bytes)},
                                        {"convertedAt", "2024-01-01T00:00:00.000Z"},
                                        {"opts", Json::Object{{"frontMatter", "none"}}}};
            for (const auto& [key, value] : variant.asObject()) request.set(key, value);
            SCOPED_TRACE(name + " " + fw::writeJson(variant));
            EXPECT_EQ(described(radoz().toMd(request).output), wholeConversion(request));
        }
    }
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
