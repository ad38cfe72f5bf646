// Our reader against qpdf and pdfinfo on every producer fixture: the same
// live objects with the same types and decoded stream bytes as `qpdf --json`,
// the same page counts and Info titles as pdfinfo. Skipped when the tools
// are absent (scripts/setup installs them).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>

#include "core/tests/fixture_conversion.h"
#include "fw/json.h"
#include "pdf/document.h"
#include "pdf/tests/pdf_test_util.h"
#include "pdf/text_string.h"

namespace qor::pdf {
namespace {

// The output keeps its trailing newline, which is why the password test compares with "ok\n" and
// not "ok".
std::string run(const std::string& command) { return qor::testing::commandOutput(command); }

// The shell's `command -v` prints where it found the tool and prints nothing when there is none,
// so empty output means absent.
bool haveTool(const char* name) { return !run(std::string("command -v ") + name + " 2>/dev/null").empty(); }

// One file to compare, with the password that both our reader and the external tool are given for
// it.
struct Fixture {
    std::string path;
    std::string password;  // empty: none needed
};

// Every fixture a producer made; damaged files are left to the document tests.
std::vector<Fixture> producerFixtures() {
    std::vector<Fixture> fixtures;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QOR_SOURCE_DIR) + "/pdf/tests/fixtures")) {
        std::string name = entry.path().filename().string();
        if (name.starts_with("damaged-")) continue;
        // Files named "enc-" need a password unless the name also holds "empty" or "clear"; those
        // open with the empty one. So enc-aes-128.pdf gets "user", while
        // enc-aes-128-clear-metadata.pdf gets "". A new encrypted fixture has to follow this
        // naming or it will be opened with the wrong password.
        bool needsPassword = name.starts_with("enc-") && name.find("empty") == std::string::npos &&
                             name.find("clear") == std::string::npos;
        fixtures.push_back({entry.path().string(), needsPassword ? "user" : ""});
    }
    return fixtures;
}

// The type our reader would give the value qpdf's JSON writes.
std::string qpdfType(const fw::Json& value) {
    static const std::regex reference(R"(^\d+ \d+ R$)");
    switch (value.type()) {
    case fw::Json::Type::Null: return "null";
    case fw::Json::Type::Bool: return "bool";
    case fw::Json::Type::Number: return value.isExactInteger() ? "int" : "real";
    case fw::Json::Type::Array: return "array";
    // qpdf wraps a stream as an object with the key "stream". Keys of a PDF dictionary start with
    // a slash in this JSON, so a dictionary cannot be mistaken for one.
    case fw::Json::Type::Object: return value.has("stream") ? "stream" : "dict";
    case fw::Json::Type::String: {
        const std::string& text = value.asString();
        // JSON has no names, references or byte strings, so qpdf writes them as strings told apart
        // by form: "/Name", "u:text" or "b:hex", and "12 0 R".
        if (text.starts_with("/")) return "name";
        if (text.starts_with("u:") || text.starts_with("b:")) return "string";
        if (std::regex_match(text, reference)) return "ref";
        return "?";
    }
    default: return "?";
    }
}

// Compares one object's direct structure with qpdf's JSON of it.
void compareValue(const Object& ours, const fw::Json& theirs, const std::string& where) {
    std::string type = qpdfType(theirs);
    if (type == "real" && ours.isInt()) type = "int";  // qpdf writes 1.0 for a real that is whole
    // A fatal assertion here leaves only this call. The callers above it carry on with their next
    // element, so one run can report several mismatches, each located by a path such as "obj:3 0
    // R/Kids[0]".
    ASSERT_EQ(typeName(ours.type()), type) << where;
    // References are compared by type and not followed, so the recursion ends even where objects
    // point back at each other, as a page and its /Parent do.
    if (ours.isArray()) {
        ASSERT_EQ(ours.asArray().size(), theirs.size()) << where;
        for (std::size_t i = 0; i < theirs.size(); ++i) compareValue(ours.asArray()[i], theirs.asArray()[i], where + "[" + std::to_string(i) + "]");
    } else if (ours.isDict()) {
        // Equal sizes, together with finding each of qpdf's keys in ours, prove that the key sets
        // are the same without a second loop over our entries.
        ASSERT_EQ(ours.asDict().size(), theirs.size()) << where;
        for (const auto& [key, value] : theirs.asObject()) {
            // qpdf keeps the slash in a key and our dictionaries do not: "/Type" is looked up as
            // "Type".
            std::string name(key.view().substr(1));
            ASSERT_TRUE(ours.asDict().has(name)) << where << " /" << name;
            compareValue(ours.get(name), value, where + "/" + name);
        }
    } else if (ours.isString() && theirs.asString().starts_with("u:")) {
        // A "u:" string is text already converted to UTF-8, so ours is decoded before comparing. A
        // "b:" string gets no further than the type check.
        EXPECT_EQ(decodeTextString(ours.asString().bytes), theirs.asString().substr(2)) << where;
    }
}

// Walks qpdf's list of objects and resolves each one in our reader, then compares the two sets of
// object numbers.
TEST(PdfDifferential, ObjectsAndStreamsAgreeWithQpdf) {
    if (!haveTool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    for (const Fixture& fixture : producerFixtures()) {
        SCOPED_TRACE(fixture.path);
        std::string password = fixture.password.empty() ? "" : " --password=" + fixture.password;
        fw::Json json = fw::parseJson(run("qpdf --json --json-key=qpdf --json-stream-data=inline --decode-level=specialized" +
                                          password + " '" + fixture.path + "'"));
        // The "qpdf" array holds a header first and the map of objects second.
        const fw::Json& objects = json["qpdf"].asArray().at(1);
        auto bytes = testing::readFixture(std::filesystem::path(fixture.path).filename().string());
        ReadOptions options{.legacyRc4 = true};
        // With no password set, the reader tries the empty one by itself, which is what the
        // "empty" and "clear" fixtures need.
        if (!fixture.password.empty()) options.password = fixture.password;
        auto document = readDocument(bytes, options);

        std::set<std::int64_t> theirs, ours;
        for (const auto& [key, value] : objects.asObject()) {
            std::string name(key.view());
            // The map also has a "trailer" entry, which is not an object.
            if (!name.starts_with("obj:")) continue;
            // For "obj:12 0 R", parsing from position 4 stops at the space and gives 12. The
            // search finds that space at position 6, and parsing from 7 gives generation 0.
            Ref ref{std::stoll(name.substr(4)), std::stoll(name.substr(name.find(' ', 4) + 1))};
            theirs.insert(ref.num);
            Object object = document->resolveRef(ref);
            if (object.isStream()) {
                ASSERT_TRUE(value.has("stream")) << name;
                const fw::Json* data = value["stream"].find("data");
                // With the data decoded, qpdf drops the keys that described its encoding.
                const fw::Json& dict = value["stream"]["dict"];
                std::vector<Dict::Entry> kept;
                for (const auto& entry : object.asStream().dict.entries()) {
                    // An encoding key is dropped only when qpdf dropped it too. Other keys stay,
                    // so one that qpdf lacks still fails the size check in compareValue.
                    if (dict.has("/" + entry.first) || (entry.first != "Length" && entry.first != "Filter" && entry.first != "DecodeParms")) {
                        kept.push_back(entry);
                    }
                }
                compareValue(Object::dict(Dict(std::move(kept))), dict, name);
                // Cross-reference streams are compared by dictionary only. For other streams qpdf
                // inlines the data as base64, so our decoded bytes are encoded the same way.
                if (data && !object.get("Type").isName("XRef")) {
                    Decoded decoded = document->decode(object);
                    EXPECT_EQ(fw::base64Encode(decoded.bytes), data->asString()) << name;
                }
            } else {
                compareValue(object, value["value"], name);
            }
        }
        for (const auto& [num, entry] : document->xref.entries) {
            // Free entries and object 0, the head of the free list, are not live objects.
            if (entry.free() || num == 0) continue;
            ours.insert(num);
        }
        // The loop above visits qpdf's objects, so an object that only our index lists shows up
        // here.
        EXPECT_EQ(ours, theirs);
    }
}

TEST(PdfDifferential, PasswordsAgreeWithQpdf) {
    if (!haveTool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    for (const Fixture& fixture : producerFixtures()) {
        if (fixture.password.empty()) continue;
        SCOPED_TRACE(fixture.path);
        auto bytes = testing::readFixture(std::filesystem::path(fixture.path).filename().string());
        for (const char* password : {"user", "owner", "wrong"}) {
            // The exit status becomes output: "ok" is echoed only when qpdf exits with 0.
            bool qpdfOpens = run("qpdf --check --password=" + std::string(password) + " '" + fixture.path +
                                 "' >/dev/null 2>&1 && echo ok") == "ok\n";
            // An empty code from failure() means that nothing was thrown, so the document opened.
            bool weOpen = testing::failure([&] { readDocument(bytes, {.password = password, .legacyRc4 = true}); }).first.empty();
            EXPECT_EQ(weOpen, qpdfOpens) << password;
        }
    }
}

TEST(PdfDifferential, PageCountsAndTitlesAgreeWithPdfinfo) {
    if (!haveTool("pdfinfo")) GTEST_SKIP() << "pdfinfo is not installed";
    for (const Fixture& fixture : producerFixtures()) {
        SCOPED_TRACE(fixture.path);
        std::string password = fixture.password.empty() ? "" : " -upw " + fixture.password;
        std::string info = run("pdfinfo -enc UTF-8" + password + " '" + fixture.path + "' 2>/dev/null");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(info, match, std::regex(R"(Pages:\s+(\d+))")));
        auto bytes = testing::readFixture(std::filesystem::path(fixture.path).filename().string());
        ReadOptions options{.legacyRc4 = true};
        if (!fixture.password.empty()) options.password = fixture.password;
        auto document = readDocument(bytes, options);
        // The match refers into `info` and is overwritten by the title search below, so the page
        // count has to be read first.
        EXPECT_EQ(document->pages.size(), std::stoul(match[1]));
        std::string title = std::regex_search(info, match, std::regex(R"(Title:\s+([^\n]*))")) ? match[1].str() : "";
        auto infoRecord = document->info();
        // This reads the Info record and not document->title(), which can take its answer from the
        // XMP packet. A missing record or title counts as "", like a missing line in pdfinfo's
        // output.
        EXPECT_EQ(infoRecord ? infoRecord->title.value_or("") : "", title);
    }
}

// What `radoz --info` says of each fixture against pdfinfo's own summary.
TEST(PdfDifferential, InfoSummaryAgreesWithPdfinfo) {
    if (!haveTool("pdfinfo")) GTEST_SKIP() << "pdfinfo is not installed";
    // Takes the rest of the first line that matches the label, or "" when there is none. The name
    // is pasted into a regular expression, so it must hold no special characters.
    auto field = [](const std::string& info, const std::string& name) {
        std::smatch match;
        return std::regex_search(info, match, std::regex(name + R"(:\s+([^\n]*))")) ? match[1].str() : "";
    };
    for (const Fixture& fixture : producerFixtures()) {
        SCOPED_TRACE(fixture.path);
        std::string password = fixture.password.empty() ? "" : " -upw " + fixture.password;
        std::string info = run("pdfinfo -enc UTF-8" + password + " '" + fixture.path + "' 2>/dev/null");
        fw::Json extra = fw::Json::object();
        if (!fixture.password.empty()) extra.set("pdfPassword", fixture.password);
        // This goes through the library's registered module with a request, so option handling is
        // tested along with the reader.
        fw::Json ours = testing::entryInfo(std::filesystem::path(fixture.path).filename().string(), extra);
        EXPECT_EQ(std::to_string(static_cast<long>(ours["pages"].asNumber())), field(info, "Pages"));
        EXPECT_EQ(ours["version"].asString(), field(info, "PDF version"));
        EXPECT_EQ(ours["producer"].isString() ? ours["producer"].asString() : "", field(info, "Producer"));
        EXPECT_EQ(ours["tagged"].asBool() ? "yes" : "no", field(info, "Tagged"));
        // For an encrypted file pdfinfo follows "yes" with the permissions, so only "no" can be
        // compared exactly. Both sides are booleans meaning "not encrypted".
        EXPECT_EQ(ours["encryption"].isNull(), field(info, "Encrypted") == "no");
    }
}

}  // namespace
}  // namespace qor::pdf
