// The summary `radoz --info` prints, through the library entry, on every
// fixture; the password and repair options; and the legacy RC4 rule: the
// library opens RC4 files, the page does not.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/entry.h"
#include "fw/module_runtime.h"
#include "pdf/tests/pdf_test_util.h"

namespace qor::pdf {
namespace {

using fw::Json;

// The code of the PdfError the entry's info fails with; "" when it succeeds.
std::string infoFailure(const std::string& fixture, const Json& extra = Json::object()) {
    return testing::failure([&] { testing::entryInfo(fixture, extra); }).first;
}

constexpr const char* kTitle = "Fixture Title \xC3\xA9t\xC3\xA9 \xE2\x80\x94 r\xC3\xA9sum\xC3\xA9";

// Versions, pages and /Info titles as pdfinfo reports them; the encryption as qpdf
// made it (scripts/fixtures/make_pdf_fixtures.sh).
TEST(PdfInfo, SummarisesEveryFixture) {
    struct Case {
        const char* fixture;
        const char* password;  // nullptr: none given
        const char* version;
        int pages;
        const char* title;
        const char* method;  // nullptr: not encrypted
        int revision;
        const char* loss;  // the one loss expected, or nullptr
    };
    const Case cases[] = {
        {"reportlab-basic.pdf", nullptr, "1.3", 3, kTitle, nullptr, 0, nullptr},
        {"reportlab-plain.pdf", nullptr, "1.3", 1, "Plain streams", nullptr, 0, nullptr},
        // Ghostscript writes no /Title but an XMP dc:title, which comes first.
        {"gs-ps2pdf.pdf", nullptr, "1.4", 1, "Untitled", nullptr, 0, nullptr},
        {"qpdf-linearized.pdf", nullptr, "1.3", 3, kTitle, nullptr, 0, nullptr},
        {"qpdf-objstm.pdf", nullptr, "1.5", 3, kTitle, nullptr, 0, nullptr},
        {"enc-rc4-40.pdf", "user", "1.5", 3, kTitle, "V2", 2, nullptr},
        {"enc-rc4-40-empty.pdf", nullptr, "1.5", 3, kTitle, "V2", 2, "pdf/document/opened-with-empty-password"},
        {"enc-rc4-128.pdf", "user", "1.5", 3, kTitle, "V2", 3, nullptr},
        {"enc-aes-128.pdf", "user", "1.6", 3, kTitle, "AESV2", 4, nullptr},
        {"enc-aes-128-empty.pdf", nullptr, "1.6", 3, kTitle, "AESV2", 4, "pdf/document/opened-with-empty-password"},
        {"enc-aes-128-clear-metadata.pdf", nullptr, "1.6", 3, kTitle, "AESV2", 4,
         "pdf/document/opened-with-empty-password"},
        {"enc-aes-256.pdf", "user", "1.7", 3, kTitle, "AESV3", 6, nullptr},
        {"enc-aes-256-empty.pdf", nullptr, "1.7", 3, kTitle, "AESV3", 6, "pdf/document/opened-with-empty-password"},
        {"enc-aes-256-clear-metadata.pdf", nullptr, "1.7", 3, kTitle, "AESV3", 6,
         "pdf/document/opened-with-empty-password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        Json extra = c.password ? Json(Json::Object{{"pdfPassword", c.password}}) : Json::object();
        Json info = testing::entryInfo(c.fixture, extra);
        EXPECT_EQ(info["format"].asString(), "pdf");
        EXPECT_EQ(info["version"].asString(), c.version);
        EXPECT_EQ(info["pages"].asNumber(), c.pages);
        EXPECT_EQ(info["title"], Json(c.title));
        EXPECT_EQ(info["tagged"], Json(false));
        EXPECT_EQ(info["xrefRepaired"], Json(false));
        EXPECT_TRUE(info["producer"].isString());
        if (c.method) {
            EXPECT_EQ(info["encryption"]["method"].asString(), c.method);
            EXPECT_EQ(info["encryption"]["revision"].asNumber(), c.revision);
            EXPECT_EQ(info["encryption"]["openedAs"].asString(), "user");
        } else {
            EXPECT_TRUE(info["encryption"].isNull());
        }
        const Json& losses = info["losses"];
        ASSERT_EQ(losses.size(), c.loss ? 1u : 0u);
        if (c.loss) {
            EXPECT_EQ(losses.asArray()[0]["code"].asString(), c.loss);
        }
    }
}

TEST(PdfInfo, PasswordOptions) {
    struct Case {
        const char* fixture;
        Json::Object request;
        const char* failure;  // "" when it opens
    };
    const Case cases[] = {
        {"enc-aes-128.pdf", {}, "pdf/document/encrypted"},
        {"enc-rc4-40.pdf", {}, "pdf/document/encrypted"},
        {"enc-aes-256.pdf", {{"pdfPassword", "wrong"}}, "pdf/document/bad-password"},
        {"enc-rc4-128.pdf", {{"pdfPassword", "wrong"}}, "pdf/document/bad-password"},
        {"enc-aes-256.pdf", {{"pdfPassword", "owner"}}, ""},
        {"enc-aes-128-empty.pdf", {{"pdfEmptyPassword", false}}, "pdf/document/encrypted"},
        {"enc-aes-128-empty.pdf", {{"pdfEmptyPassword", false}, {"pdfPassword", ""}}, ""},
        {"reportlab-basic.pdf", {{"pdfEmptyPassword", false}, {"pdfPassword", "unused"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + fw::writeJson(Json(c.request)));
        EXPECT_EQ(infoFailure(c.fixture, Json(c.request)), c.failure);
    }
    EXPECT_EQ(testing::entryInfo("enc-aes-256.pdf", Json::Object{{"pdfPassword", "owner"}})["encryption"]["openedAs"], Json("owner"));
    EXPECT_EQ(testing::entryInfo("enc-rc4-40.pdf", Json::Object{{"pdfPassword", "owner"}})["encryption"]["openedAs"], Json("owner"));
}

// Without repair each damaged file fails with its chain's error or opens as
// it is; with repair each opens, and a rebuilt index says so.
TEST(PdfInfo, RecoverXrefOnDamagedFiles) {
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QOR_SOURCE_DIR) + "/pdf/tests/fixtures")) {
        std::string name = entry.path().filename().string();
        if (!name.starts_with("damaged-")) continue;
        SCOPED_TRACE(name);
        std::string unrepaired = infoFailure(name, Json::Object{{"pdfRecoverXref", false}});
        Json info = testing::entryInfo(name, Json::Object{{"pdfRecoverXref", true}});
        EXPECT_EQ(info["pages"].asNumber(), 1);
        // The truncated file lost its info dictionary with its tail.
        EXPECT_EQ(info["title"], name == "damaged-truncated.pdf" ? Json() : Json("Plain streams"));
        bool rebuilt = info["xrefRepaired"] == Json(true);
        EXPECT_EQ(rebuilt, !unrepaired.empty()) << unrepaired;
        if (rebuilt) {
            EXPECT_EQ(info["losses"].asArray().at(0)["code"], Json("pdf/document/xref-rebuilt"));
        }
    }
    EXPECT_EQ(infoFailure("damaged-wrong-startxref.pdf", Json::Object{{"pdfRecoverXref", false}}),
              "pdf/document/bad-xref-section");
    EXPECT_EQ(infoFailure("damaged-truncated.pdf", Json::Object{{"pdfRecoverXref", false}}),
              "pdf/document/no-startxref");
}

// The library entry hands the reader the legacy RC4 facility; the page hands
// it nothing, so an RC4 file fails there with the reader's encryption error.
TEST(PdfInfo, LegacyRc4OnTheLibraryPathOnly) {
    const core::FormatRecord* record = core::findFormat("pdf");
    ASSERT_NE(record, nullptr);
    auto reader = testing::libraryRuntime().resolveAs<core::DocumentReader>(record->readerModule);
    for (const char* fixture : {"enc-rc4-40-empty.pdf", "enc-rc4-40.pdf", "enc-rc4-128.pdf"}) {
        SCOPED_TRACE(fixture);
        Json request = testing::infoRequest(fixture, Json::Object{{"pdfPassword", "owner"}});
        auto bytes = testing::readFixture(fixture);
        EXPECT_NO_THROW(reader->read(bytes, record->readerOptions(request, core::Caller::Library)));
        EXPECT_EQ(testing::failure([&] { reader->read(bytes, record->readerOptions(request, core::Caller::Page)); }).first,
                  "pdf/document/encrypted");
    }
    // AES files open on both paths.
    auto aes = testing::readFixture("enc-aes-128-empty.pdf");
    EXPECT_NO_THROW(reader->read(aes, record->readerOptions(testing::infoRequest("enc-aes-128-empty.pdf", Json::object()),
                                                            core::Caller::Page)));
}

}  // namespace
}  // namespace qor::pdf
