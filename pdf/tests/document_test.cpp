/*
 * Opens PDF files from the fixture folder and small ones built in memory, and checks what the
 * reader makes of them: pages, titles, encryption, recorded losses and error codes. Damage shows
 * in two ways: a repair leaves a loss on the document, while a refusal throws and its code is read
 * through failure(). Opening a file does not prove its streams readable, so several tests go on to
 * ask for page contents. The last test reaches the same reader through the module runtime, with
 * options given as JSON.
 */
#include <gtest/gtest.h>

#include "pdf/document.h"
#include "pdf/pdf_modules.h"
#include "pdf/text_string.h"
#include "pdf/tests/pdf_test_util.h"

namespace qor::pdf {
namespace {

using testing::buildPdf;
using testing::bytesOf;
using testing::failure;
using testing::readFixture;

// Finds a recorded loss by its exact code; how often it occurs does not matter.
bool hasLoss(const Document& document, std::string_view code) {
    for (const Loss& loss : document.losses)
        if (loss.code == code) return true;
    return false;
}

// UTF-8 bytes with accents and a dash, so a title decoded with the wrong character set does not
// compare equal. A hex escape runs on through any hex digits after it, so a letter from a to f
// must not directly follow one.
const char* const kBasicTitle = "Fixture Title \xC3\xA9t\xC3\xA9 \xE2\x80\x94 r\xC3\xA9sum\xC3\xA9";

TEST(PdfDocument, OpensEveryProducersFixture) {
    struct Case {
        const char* file;
        std::size_t pages;
        const char* title;
        const char* loss;  // a loss the reading must record, or nullptr
    };
    const Case cases[] = {
        {"reportlab-basic.pdf", 3, kBasicTitle, nullptr},
        {"reportlab-plain.pdf", 1, "Plain streams", nullptr},
        {"qpdf-objstm.pdf", 3, kBasicTitle, nullptr},
        {"qpdf-linearized.pdf", 3, kBasicTitle, nullptr},
        {"gs-ps2pdf.pdf", 1, "Untitled", nullptr},  // from its XMP packet
        {"enc-aes-128-empty.pdf", 3, kBasicTitle, "pdf/document/opened-with-empty-password"},
        {"enc-aes-128-clear-metadata.pdf", 3, kBasicTitle, "pdf/document/opened-with-empty-password"},
        {"enc-aes-256-empty.pdf", 3, kBasicTitle, "pdf/document/opened-with-empty-password"},
        {"enc-aes-256-clear-metadata.pdf", 3, kBasicTitle, "pdf/document/opened-with-empty-password"},
        {"damaged-wrong-startxref.pdf", 1, "Plain streams", "pdf/document/xref-rebuilt"},
        {"damaged-shifted-offsets.pdf", 1, "Plain streams", "pdf/document/xref-rebuilt"},
        {"damaged-broken-prev.pdf", 1, "Plain streams", "pdf/document/xref-rebuilt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto bytes = readFixture(c.file);
        // readFixture gives an empty vector for a file it cannot open; stopping here reports that
        // and not some parse error.
        ASSERT_FALSE(bytes.empty());
        std::shared_ptr<Document> document;
        // This has to be fatal: after a throw the pointer would still be null and the next line
        // uses it.
        ASSERT_NO_THROW(document = readDocument(bytes));
        EXPECT_EQ(document->pages.size(), c.pages);
        auto title = document->title();
        EXPECT_EQ(title.value_or(""), c.title ? c.title : "");
        if (c.loss) {
            EXPECT_TRUE(hasLoss(*document, c.loss));
        }
        // A bad content stream surfaces when the page is read and not when the file opens, so each
        // page is read as well.
        for (std::size_t i = 0; i < document->pages.size(); ++i) EXPECT_NO_THROW(document->pageContents(i));
    }
}

TEST(PdfDocument, PasswordsOfEncryptedFixtures) {
    struct Case {
        const char* file;
        int revision;
        const char* method;
    };
    const Case cases[] = {
        {"enc-rc4-40.pdf", 2, "V2"},    {"enc-rc4-128.pdf", 3, "V2"},   {"enc-aes-128.pdf", 4, "AESV2"},
        {"enc-aes-256.pdf", 6, "AESV3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto bytes = readFixture(c.file);
        // Either password opens the file with the same content; the encryption record's owner flag
        // tells which of the two matched.
        for (const char* password : {"user", "owner"}) {
            ReadOptions options{.password = password, .legacyRc4 = true};
            auto document = readDocument(bytes, options);
            EXPECT_EQ(document->pages.size(), 3u);
            EXPECT_EQ(document->title().value_or(""), kBasicTitle);
            ASSERT_TRUE(document->encryption);
            EXPECT_EQ(document->encryption->revision, c.revision);
            EXPECT_EQ(document->encryption->method, c.method);
            EXPECT_EQ(document->encryption->owner, std::string(password) == "owner");
        }
        // A password that was given and does not fit is "bad-password". With none given the answer
        // is "encrypted", whether the empty password may be tried (the next check) or is switched
        // off (the one after).
        EXPECT_EQ(failure([&] { readDocument(bytes, {.password = "wrong", .legacyRc4 = true}); }).first,
                  "pdf/document/bad-password");
        EXPECT_EQ(failure([&] { readDocument(bytes, {.legacyRc4 = true}); }).first, "pdf/document/encrypted");
        EXPECT_EQ(failure([&] { readDocument(bytes, {.emptyPassword = false, .legacyRc4 = true}); }).first,
                  "pdf/document/encrypted");
    }
    // Without the legacy facility, RC4 files do not open even with the password.
    auto rc4 = readFixture("enc-rc4-40-empty.pdf");
    EXPECT_EQ(failure([&] { readDocument(rc4); }).first, "pdf/document/encrypted");
    EXPECT_EQ(readDocument(rc4, {.legacyRc4 = true})->pages.size(), 3u);
    auto rc4User = readFixture("enc-rc4-40.pdf");
    // Giving a password changes the error: it now names the unsupported encryption, where the
    // check without a password reports only "encrypted".
    EXPECT_EQ(failure([&] { readDocument(rc4User, {.password = "user"}); }).first,
              "pdf/crypto/unsupported-version");
    // A 10 MB password is refused like any wrong one, not held against the file.
    std::string huge(10u << 20, 'x');
    auto aes256 = readFixture("enc-aes-256.pdf"), aes128 = readFixture("enc-aes-128.pdf");
    // The huge password is 10 * 1,048,576 = 10,485,760 characters long. It is tried on both
    // AES-256 and AES-128, which derive their keys in different ways.
    EXPECT_EQ(failure([&] { readDocument(aes256, {.password = huge}); }).first,
              "pdf/document/bad-password");
    EXPECT_EQ(failure([&] { readDocument(aes128, {.password = huge}); }).first,
              "pdf/document/bad-password");
}

TEST(PdfDocument, DamagedFilesWithoutRecovery) {
    for (const char* file : {"damaged-wrong-startxref.pdf", "damaged-broken-prev.pdf"}) {
        auto bytes = readFixture(file);
        // These two files open in the first test because the index is rebuilt. With that turned
        // off they must fail, with whatever code the damage leads to.
        EXPECT_NE(failure([&] { readDocument(bytes, {.recoverXref = false}); }).first, "") << file;
    }
    // The truncated file lost its index and trailer: the scan finds the catalog.
    auto truncatedBytes = readFixture("damaged-truncated.pdf");
    auto truncated = readDocument(truncatedBytes);
    EXPECT_TRUE(hasLoss(*truncated, "pdf/document/xref-rebuilt"));
    EXPECT_EQ(truncated->pages.size(), 1u);
    // A missing endstream or a /Length that lies makes that one stream
    // unreadable (the page converter records a loss); the rest opens.
    const std::pair<const char*, const char*> broken[] = {
        {"damaged-missing-endstream.pdf", "pdf/parser/stream/expected-endstream"},
        {"damaged-lying-length.pdf", "pdf/parser/stream/expected-endstream"},
    };
    for (const auto& [file, code] : broken) {
        auto bytes = readFixture(file);
        auto document = readDocument(bytes);
        EXPECT_EQ(document->pages.size(), 1u) << file;
        // The page count above comes from intact objects; the error waits until the damaged stream
        // itself is read.
        EXPECT_EQ(failure([&] { document->pageContents(0); }).first, code) << file;
    }
}

TEST(PdfDocument, PagesResourcesAndRotation) {
    // The last kid is object 8 (a null) or 9 (not in the index).
    auto file = [](const std::string& lastKid) {
        // A body's place in this list is its object number: catalog 1, page tree 2, pages 3 and 4,
        // font 5, contents 6 and 7, and the null 8. Inserting one shifts the references after it.
        return buildPdf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R 4 0 R " + lastKid + "] /Count 2 /Resources << /Font << /F1 5 0 R >> >> /MediaBox [0 0 10 10] >>",
            "<< /Type /Page /Parent 2 0 R /Rotate -90 /Contents [6 0 R 7 0 R] >>",
            "<< /Type /Page /Parent 2 0 R /Rotate 45 /MediaBox [0 0 612 792] /Resources << >> >>",
            "<< /Type /Font >>",
            "<< /Length 3 >> stream\nq Q\nendstream",
            "<< /Length 2 /Filter /AHx >> stream\n41\nendstream",
            "null",
        });
    };
    // A missing entry is an error, not null.
    auto missing = bytesOf(file("9 0 R"));
    EXPECT_EQ(failure([&] { readDocument(missing); }).first, "pdf/document/missing-xref");

    std::string text = file("8 0 R");
    // Object 8 becomes free: its kid reads as an empty node.
    std::size_t entry8 = text.find(" 00000 n \ntrailer") - 10;
    // One letter replaces one letter, so the other offsets in the file stay right.
    text.replace(entry8 + 17, 1, "f");
    auto freeKid = bytesOf(text);
    auto document = readDocument(freeKid);
    ASSERT_EQ(document->pages.size(), 2u);
    EXPECT_TRUE(hasLoss(*document, "pdf/document/free-object"));
    const Page& first = document->pages[0];
    // -90 is brought into the range 0 to 359 as 270. The second page's 45 is no multiple of 90 and
    // reads as 0.
    EXPECT_EQ(first.rotate, 270);
    EXPECT_FALSE(first.mediaBox);  // never inherited
    EXPECT_EQ(document->pages[1].rotate, 0);
    EXPECT_EQ(document->pages[1].mediaBox->at(3), 792);
    auto resolver = [&](const Object& o) { return document->resolve(o); };
    // The first page has no /Resources and takes its parent's, with the font still a reference.
    // The second has an empty dictionary of its own, which wins over the inherited one.
    EXPECT_TRUE(resolvePageResources(first.raw, resolver).get("Font").get("F1").isRef());
    EXPECT_EQ(resolvePageResources(document->pages[1].raw, resolver).asDict().size(), 0u);
    auto contents = document->pageContents(0);
    // The streams are decoded one by one and joined with a newline: "q Q", then hex 41, which is
    // "A". Without the separator, tokens at the seam could run together.
    EXPECT_EQ(std::string(contents.begin(), contents.end()), "q Q\nA");
    EXPECT_EQ(failure([&] { document->pageContents(2); }).first, "pdf/document/bad-page-index");
}

TEST(PdfDocument, InfoAndXmpTitles) {
    // The packet binds the Dublin Core namespace to the prefix d, so a search for the literal
    // "dc:title" would miss it. The x-default entry must win although the French one comes first,
    // and its &amp; must be unescaped.
    std::string xmp =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF><rdf:Description xmlns:d='http://purl.org/dc/elements/1.1/'>"
        "<d:title><rdf:Alt><rdf:li xml:lang='fr'>Titre</rdf:li><rdf:li xml:lang='x-default'>Title &amp; more</rdf:li>"
        "</rdf:Alt></d:title></rdf:Description></rdf:RDF></x:xmpmeta>";
    auto withXmp = bytesOf(buildPdf({
        "<< /Type /Catalog /Pages 2 0 R /Metadata 3 0 R >>",
        "<< /Type /Pages /Kids [] /Count 0 >>",
        "<< /Type /Metadata /Subtype /XML /Length " + std::to_string(xmp.size()) + " >> stream\n" + xmp + "\nendstream",
        "<< /Title <FEFF0041001B656E001B0042> /Trapped true >>",
    }, "/Root 1 0 R /Info 4 0 R"));
    auto document = readDocument(withXmp);
    // Both sources have a title here, and the XMP one wins over the Info record's "AB".
    EXPECT_EQ(document->title().value_or(""), "Title & more");
    // After the byte order mark come 0041 (A), 001B 656E 001B (the language "en" between two
    // escapes) and 0042 (B).
    EXPECT_EQ(document->info()->title.value_or(""), "AB");  // the language escape is dropped
    // The file holds the boolean true where a name belongs; it is read as the name True.
    EXPECT_EQ(document->info()->trapped.value_or(""), "True");

    EXPECT_EQ(dcTitle("<dc:title><rdf:Alt><rdf:li>Only</rdf:li></rdf:Alt></dc:title>").value_or(""), "Only");
    EXPECT_EQ(dcTitle("<dc:title>  Plain  </dc:title>").value_or(""), "Plain");
    // An empty or blank element counts as no title, not as a title of "".
    EXPECT_FALSE(dcTitle("<dc:title/>"));
    EXPECT_FALSE(dcTitle("<dc:title> </dc:title>"));

    EXPECT_EQ(decodeTextString("\x80\xA0\x18"), "\xE2\x80\xA2\xE2\x82\xAC\xCB\x98");  // PDFDocEncoding
    // Byte 7F has no character in PDFDocEncoding and becomes the replacement character U+FFFD.
    EXPECT_EQ(decodeTextString("\x7F"), "\xEF\xBF\xBD");
    EXPECT_EQ(decodeTextString("\xEF\xBB\xBFna\xC3\xAFve"), "na\xC3\xAFve");
    // The length is explicit because the last byte is zero and would end a C string early. D83D
    // DE00 is a surrogate pair for the single character U+1F600.
    EXPECT_EQ(decodeTextString(std::string_view("\xFE\xFF\xD8\x3D\xDE\x00", 6)), "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace qor::pdf

namespace qor::pdf {
namespace {

TEST(PdfModules, ReaderModuleOpensWithRequestOptions) {
    fw::ModuleRuntime runtime;
    runtime.registerAll(pdfModules());
    auto reader = runtime.resolveAs<PdfReaderModule>("pdf");
    auto bytes = testing::readFixture("enc-aes-128.pdf");
    auto model = reader->read(bytes, fw::Json::Object{{"password", "user"}});
    EXPECT_EQ(reader->title(*model).value_or(""), kBasicTitle);
    // The cast is to a reference, so a model of another type throws instead of giving a null
    // pointer.
    EXPECT_EQ(dynamic_cast<const PdfModel&>(*model).document->pages.size(), 3u);
    // An option of the wrong type is refused with a code of its own, not ignored or converted.
    EXPECT_EQ(testing::failure([&] { reader->read(bytes, fw::Json::Object{{"password", 7}}); }).first,
              "pdf/document/bad-password-option");
    EXPECT_EQ(testing::failure([&] { reader->read(bytes, fw::Json::Object{{"recoverXref", "no"}}); }).first,
              "pdf/document/bad-recover-xref-option");
}

}  // namespace
}  // namespace qor::pdf
