/*
 * Tests the request checks, the conversion path from request to Markdown, and the options that are
 * handed to format readers and converters. The requests come from one helper that makes a valid
 * DOCX request, so a case states only what it changes. The conversion test swaps the DOCX reader
 * and converter for small fakes, which makes the whole output predictable without a real document.
 * The last test calls the format records directly, for both kinds of caller.
 */
#include "core/entry.h"

#include <gtest/gtest.h>

#include "fw/error.h"
#include "fw/sha256.h"

namespace {

using namespace qor::core;
using qor::fw::Json;

// Members in `extra` replace defaults of the same name. No `format` is set, so the name decides it
// unless a case adds one.
Json request(Json::Object extra = {}) {
    Json r = Json::Object{{"name", "a.docx"}, {"bytes", Json::binary(Json::Bytes{})}, {"convertedAt", "2026-01-05T10:00:00.000Z"}};
    for (auto& [name, value] : extra) r.set(name, value);
    return r;
}

// Gives "accepted" or the error text, so that one table can hold both outcomes. An exception of
// another type passes through and fails the test.
std::string failure(const Json& r) {
    try {
        validateRequest(r);
        return "accepted";
    } catch (const qor::fw::Error& e) {
        return e.what();
    }
}

// Every check in its order: each request breaks one rule (and sometimes a
// later one too, to show that the earlier one decides).
TEST(Entry, ValidatesInOrder) {
    // A limit of 0 is well formed, as the accepted case with this record shows. With a PDF name
    // the same record is refused because of the format, not its values.
    const Json nonNegative = Json::Object{{"maxParts", 0}, {"maxRatio", 100}};
    struct Case {
        Json request;
        const char* message;
    };
    // The order of checks shows where two rules are broken at once: an empty timestamp is reported
    // before the unsupported name, and the form op budget before `pdfInfer`. The bad archive
    // limits cover a negative number, a fraction, an unknown member and a value that is not an
    // object.
    const Case cases[] = {
        {request({{"convertedAt", ""}, {"name", "a.doc"}}), "radoz: convertedAt is required"},
        {Json::Object{{"name", "a.docx"}}, "radoz: convertedAt is required"},
        {request({{"name", "a.doc"}}), "radoz: unsupported format"},
        {request({{"name", "README"}}), "radoz: unsupported format"},
        {request({{"name", 42}}), "radoz: unsupported format"},
        {request({{"format", "rtf"}}), "radoz: unsupported format"},
        {request({{"formOpBudget", 5}, {"pdfInfer", Json::Array{}}}), "radoz: form op budget needs format pdf"},
        {request({{"pdfInfer", Json::Array{}}}), "radoz: pdf infer needs format pdf"},
        {request({{"pdfDeclare", true}}), "radoz: pdf declare needs format pdf"},
        {request({{"pdfInclude", Json::Array{"images"}}}), "radoz: pdf include needs format pdf"},
        {request({{"pdfPassword", "x"}}), "radoz: pdf password needs format pdf"},
        {request({{"pdfEmptyPassword", false}}), "radoz: pdf empty password needs format pdf"},
        {request({{"name", "a.pdf"}, {"pdfEmptyPassword", "no"}}), "radoz: bad pdf empty password"},
        {request({{"pdfRecoverXref", true}}), "radoz: pdf recover xref needs format pdf"},
        {request({{"name", "a.pdf"}, {"pdfRecoverXref", 1}}), "radoz: bad pdf recover xref"},
        {request({{"sheets", "csv"}}), "radoz: sheets needs format xlsx or ods"},
        {request({{"pdfLineHyphens", true}}), "radoz: pdf line hyphens needs format pdf"},
        {request({{"sheetCellBudget", 10}}), "radoz: sheet cell budget needs format xlsx or ods"},
        {request({{"odtInclude", Json::Array{}}}), "radoz: odt include needs format odt"},
        {request({{"name", "a.odt"}, {"docxInclude", Json::Array{}}}), "radoz: docx include needs format docx"},
        {request({{"archiveLimits", Json::Object{{"maxParts", -1}}}}), "radoz: bad archive limits"},
        {request({{"archiveLimits", Json::Object{{"maxParts", 1.5}}}}), "radoz: bad archive limits"},
        {request({{"archiveLimits", Json::Object{{"maxFiles", 1}}}}), "radoz: bad archive limits"},
        {request({{"archiveLimits", 5}}), "radoz: bad archive limits"},
        {request({{"name", "a.pdf"}, {"archiveLimits", nonNegative}}), "radoz: archive limits need an office source"},
        {request({{"outputBudget", Json::Object{{"bytes", 0}}}}), "radoz: bad output budget"},
        {request({{"outputBudget", Json::Object{{"bytes", 10}, {"overflow", "wrap"}}}}), "radoz: bad output budget"},
        {request({{"archiveLimits", nonNegative}, {"outputBudget", Json::Object{{"bytes", 1000}}}}), "accepted"},
        {request({{"name", "Report.DOCX"}}), "accepted"},
        {request({{"name", "a.pdf"}, {"pdfEmptyPassword", false}, {"pdfInfer", Json::Array{"headings"}}}), "accepted"},
        {request({{"name", "book.ods"}, {"sheets", "csv"}, {"sheetCellBudget", 10}}), "accepted"},
    };
    // The request is printed with a failure, since the loop's line number is the same for all the
    // cases.
    for (const auto& c : cases) EXPECT_EQ(failure(c.request), c.message) << qor::fw::writeJson(c.request);
}

// The extension is matched without regard to case, and an explicit format decides even when the
// extension is unknown.
TEST(Entry, FormatFromNameOrOverride) {
    EXPECT_EQ(validateRequest(request({{"name", "Report.DOCX"}})), "docx");
    EXPECT_EQ(validateRequest(request({{"name", "deck.odp"}})), "odp");
    EXPECT_EQ(validateRequest(request({{"name", "x.bin"}, {"format", "pdf"}})), "pdf");
}

// A stand-in format: the reader keeps the bytes, the converter makes one
// paragraph and one loss.
struct FakeModel : DocumentModel {
    std::string text;
};
// Passes the file's bytes on as text, so what the test puts into the request can be found again in
// the Markdown.
struct FakeReader : DocumentReader {
    std::unique_ptr<DocumentModel> read(std::span<const std::uint8_t> bytes, const Json& options) override {
        lastOptions = options;
        auto model = std::make_unique<FakeModel>();
        model->text.assign(bytes.begin(), bytes.end());
        return model;
    }
    // The outer white space is expected to be gone from the front matter, while the two spaces
    // inside the title stay.
    std::optional<std::string> title(const DocumentModel&) const override { return "  Annual  report \n"; }
    // Static because the runtime creates the reader through its factory, which leaves the test no
    // instance to ask.
    inline static Json lastOptions;
};
struct FakeConverter : IrConverter {
    Conversion convert(const DocumentModel& model, const Json&) override {
        // The cast relies on the fakes being registered as a pair: the model must be the one
        // FakeReader made.
        const auto& fake = static_cast<const FakeModel&>(model);
        Json run = Json::Object{{"kind", "run"}, {"text", fake.text}};
        Json para = Json::Object{{"kind", "paragraph"}, {"children", Json::Array{run}}};
        // The one loss is what the test later finds as `lossy: true` and as an entry with count 1.
        return {Json::Object{{"kind", "document"}, {"children", Json::Array{para}}}, {{"style/dropped", "Fancy"}}};
    }
};

qor::fw::DefinitionPtr moduleOf(const char* name, qor::fw::ModuleFactory factory) {
    auto def = std::make_shared<qor::fw::ModuleDefinition>();
    def->name = name;
    def->factory = std::move(factory);
    return def;
}

// The steps build on each other in one runtime: a conversion without a reader must fail, then the
// fakes are registered and the same `radoz` object must succeed. This shows that format modules
// are looked up when a conversion needs them, and that a failed lookup does not stick.
TEST(Entry, ConvertsThroughTheFormatModules) {
    // The library without its DOCX reader and converter, replaced by fakes below.
    qor::fw::ModuleRuntime runtime;
    for (const auto& definition : libraryModules())
        if (definition->name != "docx" && definition->name != "radozDocxToIr") runtime.registerModule(definition);
    // Must succeed although no module named docx is registered yet.
    auto radoz = runtime.resolveAs<RadozModule>("radoz");
    try {
        radoz->toMd(request());
        // Reached only if nothing was thrown; without it a conversion that wrongly succeeds would
        // pass unnoticed.
        ADD_FAILURE() << "converted without a reader";
    } catch (const qor::fw::Error& e) {
        EXPECT_STREQ(e.what(), "Module not found: docx");
    }

    runtime.registerModule(moduleOf("docx", [](const qor::fw::FactoryContext&) { return std::make_shared<FakeReader>(); }));
    runtime.registerModule(
        moduleOf("radozDocxToIr", [](const qor::fw::FactoryContext&) { return std::make_shared<FakeConverter>(); }));
    std::string text = "hello";
    // Five bytes of text, an engine name and compact front matter, each of which has its line or
    // form in the expected Markdown.
    Json r = request({{"bytes", Json::binary(Json::Bytes(text.begin(), text.end()))},
                      {"engine", "tests"},
                      {"archiveLimits", Json::Object{{"maxParts", 0}}},
                      {"opts", Json::Object{{"frontMatter", "compact"}}}});
    ConversionResult result = radoz->toMd(r);
    // Compares the whole record, so the reader must get the archive limits and nothing besides.
    EXPECT_EQ(FakeReader::lastOptions, (Json::Object{{"maxParts", 0}}));
    EXPECT_EQ(result.format, "docx");
    // The time taken varies between runs, so only its sign can be tested.
    EXPECT_GE(result.ms, 0);
    // Computed from the same text as the request, so the expected hash follows if the text is
    // changed.
    std::string sha = qor::fw::sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    // The full text is compared, which fixes the order of the front matter's lines as well as
    // their values. `blocks: 1` is the fake converter's single paragraph.
    EXPECT_EQ(result.output.markdown,
              "---\nprofile: v1\nir: radoz-ir/v2\nsourceFormat: docx\nsourceName: a.docx\n"
              "title: \"Annual  report\"\nsourceBytes: 5\nsourceSha256: " + sha +
                  "\nconvertedAt: 2026-01-05T10:00:00.000Z\nconverter: radoz\nconverterVersion: 2.0.0\n"
                  "engine: tests\nblocks: 1\nlossy: true\nlosses:\n  - { code: style/dropped, detail: Fancy, count: 1 }\n"
                  "---\nhello\n");

    // An empty file hashes as no bytes at all.
    ConversionResult empty = radoz->toMd(request());
    EXPECT_NE(empty.output.markdown.find("sourceBytes: 0\nsourceSha256: "
                                         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n"),
              std::string::npos);
}

}  // namespace

// What each format's record hands its reader and converter, for the library
// and for the page, from a request that gives every member.
TEST(FormatRecords, OptionsForLibraryAndPage) {
    const Json limits = Json::Object{{"maxParts", 10}};
    // Mixes members of several formats, which validateRequest would refuse; the records are called
    // directly, so each has to pick out its own. `pdfInfer` is left out, so the `infer` list
    // expected for PDF comes from the record itself.
    const Json full = request({{"archiveLimits", limits},
                               {"docxInclude", Json::Array{"toc"}},
                               {"odtInclude", Json::Array{"layout"}},
                               {"sheets", "csv"},
                               {"sheetCellBudget", 100},
                               {"includeNotes", true},
                               {"pdfPassword", "pw"},
                               {"pdfEmptyPassword", false},
                               {"pdfRecoverXref", true},
                               {"pdfInclude", Json::Array{"images"}},
                               {"pdfLineHyphens", true}});
    struct Case {
        const char* format;
        // Expected options as JSON text. The comparison is between strings, so the order of
        // members counts too.
        const char* libraryReader;
        const char* libraryConverter;
        const char* pageReader;
        const char* pageConverter;
        bool explained;  // the page's options differ beyond archive limits and library-only members
    };
    // Archive limits, the cell budget and the PDF password appear only on the library's side. In
    // the ODT row the page's reader keeps its four switches, but its converter gets no `include`.
    const Case cases[] = {
        {"docx", R"({"maxParts":10})", R"({"include":["toc"]})", "{}", R"({"include":["toc"]})", false},
        {"odt", R"({"maxParts":10,"framesInRuns":true,"elementsInRuns":true,"semanticStyles":true,"notes":true})",
         R"({"include":["layout"]})",
         R"({"framesInRuns":true,"elementsInRuns":true,"semanticStyles":true,"notes":true})", "{}", false},
        {"xlsx", R"({"maxParts":10})", R"({"sheets":"csv","cellBudget":100})", "{}", R"({"sheets":"csv"})", false},
        {"ods", R"({"maxParts":10})", R"({"sheets":"csv","cellBudget":100})", "{}", R"({"sheets":"csv"})", false},
        {"pptx", R"({"maxParts":10,"typedGroups":true})", R"({"includeNotes":true})", "{}", R"({"includeNotes":true})",
         true},
        {"odp", R"({"maxParts":10})", R"({"includeNotes":true})", "{}", R"({"includeNotes":true})", false},
        {"pdf", R"({"legacyRc4":true,"password":"pw","emptyPassword":false,"recoverXref":true})",
         R"({"infer":["headings","tables"],"include":["images"],"lineHyphens":true})", "{}",
         R"({"include":["images"]})", true},
    };
    // Fails when a format is added or removed without a matching row here.
    ASSERT_EQ(formatRecords().size(), std::size(cases));
    for (const Case& c : cases) {
        const FormatRecord* record = findFormat(c.format);
        // Stops the test at once, because the lines below dereference the record.
        ASSERT_NE(record, nullptr) << c.format;
        using qor::fw::writeJson;
        EXPECT_EQ(writeJson(record->readerOptions(full, Caller::Library)), c.libraryReader) << c.format;
        EXPECT_EQ(writeJson(record->converterOptions(full, Caller::Library)), c.libraryConverter) << c.format;
        EXPECT_EQ(writeJson(record->readerOptions(full, Caller::Page)), c.pageReader) << c.format;
        EXPECT_EQ(writeJson(record->converterOptions(full, Caller::Page)), c.pageConverter) << c.format;
        // Where the page and the library deliberately differ, the record says why.
        EXPECT_EQ(!record->pageDifference.empty(), c.explained) << c.format;
    }
    // Compares pointers: both lookups must lead to the same record object, not merely to an equal
    // one. An unknown extension gives null rather than an error.
    EXPECT_EQ(formatForName("Deck.PPTX"), findFormat("pptx"));
    EXPECT_EQ(formatForName("a.doc"), nullptr);
}
