// Reading through a byte source: the same document as from bytes in memory
// on every fixture, windows that grow, and the failures of a source.
#include <gtest/gtest.h>

#include <filesystem>

#include "pdf/document.h"
#include "pdf/parser.h"
#include "pdf/tests/pdf_test_util.h"

namespace qor::pdf {
namespace {

// Serves the bytes and records each read; `shortBy` bytes fewer from the
// read at `shortAt` on.
class TestSource : public fw::ByteSource {
public:
    explicit TestSource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::vector<std::uint8_t> read(std::uint64_t offset, std::size_t length) override {
        reads.push_back(length);
        if (reads.size() > shortAt) length -= std::min(length, shortBy);
        auto start = bytes_.begin() + static_cast<std::ptrdiff_t>(offset);
        return {start, start + static_cast<std::ptrdiff_t>(length)};
    }
    std::vector<std::size_t> reads;
    std::size_t shortAt = SIZE_MAX;
    std::size_t shortBy = 0;

private:
    std::vector<std::uint8_t> bytes_;
};

// Everything an object holds, stream data included, as text.
std::string describe(const Object& object) {
    switch (object.type()) {
    case ObjType::Null: return "null";
    case ObjType::Bool: return object.asBool() ? "true" : "false";
    case ObjType::Int: return std::to_string(object.asInt());
    case ObjType::Real: return std::to_string(object.asNumber());
    case ObjType::Name: return "/" + object.asName();
    case ObjType::String: return "(" + object.asString().bytes + ")";
    case ObjType::Ref: return std::to_string(object.asRef().num) + " " + std::to_string(object.asRef().gen) + " R";
    case ObjType::Array: {
        std::string out = "[";
        for (const Object& item : object.asArray()) out += describe(item) + " ";
        return out + "]";
    }
    case ObjType::Dict:
    case ObjType::Stream: {
        std::string out = "<<";
        for (const auto& [key, value] : object.dictOf()->entries()) out += "/" + key + " " + describe(value) + " ";
        out += ">>";
        if (object.isStream()) out += "stream(" + testing::textOf({object.asStream().raw.begin(), object.asStream().raw.end()}) + ")";
        return out;
    }
    }
    return "?";
}

// The version, pages, trailer, losses and every live object of a document.
std::string describe(Document& document) {
    std::string out = document.version + " pages " + std::to_string(document.pages.size()) + " root " +
                      std::to_string(document.trailer.root.num) + "\n";
    for (const auto& [num, entry] : document.xref.entries) {
        if (entry.free() || num == 0) continue;
        Ref ref{num, entry.type == XrefType::Compressed ? 0 : entry.gen};
        try {
            out += std::to_string(num) + ": " + describe(document.resolveRef(ref)) + "\n";
        } catch (const PdfError& e) {
            out += std::to_string(num) + ": " + e.code() + "\n";
        }
    }
    for (const Loss& loss : document.losses) out += loss.code + "\n";
    return out;
}

TEST(PdfByteSource, ReadsEveryFixtureAsBytesDo) {
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QOR_SOURCE_DIR) + "/pdf/tests/fixtures")) {
        std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        auto bytes = testing::readFixture(name);
        ReadOptions options{.password = "owner", .legacyRc4 = true};
        std::string expected = describe(*readDocument(bytes, options));
        // The smallest window grows for nearly every object; the default
        // holds most of these small files at once.
        for (std::size_t window : {kMinSourceWindow, kDefaultSourceWindow}) {
            options.sourceWindow = window;
            auto source = std::make_shared<TestSource>(bytes);
            EXPECT_EQ(describe(*readDocument(source, options)), expected) << window;
        }
    }
}

TEST(PdfByteSource, WindowsGrowAndReadNoMoreThanTheyNeed) {
    // Three small objects and a large one the document never reads.
    std::string data(200000, 'x');
    auto bytes = testing::bytesOf(testing::buildPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
         "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream"}));
    auto source = std::make_shared<TestSource>(bytes);
    auto document = readDocument(source, {.sourceWindow = 16});
    EXPECT_EQ(document->pages.size(), 1u);
    bool doubled = std::find(source->reads.begin(), source->reads.end(), 32u) != source->reads.end();
    EXPECT_TRUE(doubled);
    std::size_t total = 0;
    for (std::size_t length : source->reads) total += length;
    EXPECT_LT(total, 65536u + 8192u + 4096u);  // the header window, the tail, the objects
}

TEST(PdfByteSource, Failures) {
    // A stream longer than the largest window (the endstream search limit
    // plus 64 KiB), with more of the file after it.
    std::string data(200000, 'x');
    std::string big = testing::buildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                                         "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream"});
    const ParserLimits saved = parserLimits();
    setParserLimits(fw::Json::Object{{"maxStreamBytes", 1024}});
    auto document = readDocument(std::make_shared<TestSource>(testing::bytesOf(big)));
    EXPECT_EQ(testing::failure([&] { document->resolveRef({3, 0}); }).first, "pdf/document/source-window");
    setParserLimits(fw::Json::Object{{"maxStreamBytes", static_cast<std::int64_t>(saved.maxStreamBytes)}});
    // With the usual limit the window grows to hold it.
    document = readDocument(std::make_shared<TestSource>(testing::bytesOf(big)));
    EXPECT_EQ(document->resolveRef({3, 0}).asStream().raw.size(), data.size());

    // A source that returns fewer bytes than asked.
    auto bytes = testing::readFixture("reportlab-basic.pdf");
    for (std::size_t shortAt : {0u, 2u}) {
        auto source = std::make_shared<TestSource>(bytes);
        source->shortAt = shortAt;
        source->shortBy = 1;
        EXPECT_EQ(testing::failure([&] { readDocument(source); }).first, "pdf/document/bad-source-read") << shortAt;
    }

    EXPECT_EQ(testing::failure([&] { readDocument(std::make_shared<TestSource>(bytes), {.sourceWindow = 15}); }).first,
              "pdf/document/bad-source-window-option");
    EXPECT_EQ(testing::failure([] { ReadOptions::fromJson(fw::Json::Object{{"sourceWindow", 8}}); }).first,
              "pdf/document/bad-source-window-option");
    EXPECT_EQ(ReadOptions::fromJson(fw::Json::Object{{"sourceWindow", 4096}}).sourceWindow, 4096u);
    EXPECT_EQ(testing::failure([] { readDocument(std::shared_ptr<fw::ByteSource>()); }).first, "pdf/document/bad-input");
}

}  // namespace
}  // namespace qor::pdf
