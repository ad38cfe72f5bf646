// Hostile and damaged structures: each ends in the reader's own error or a
// recorded loss, within bounded time and memory.
#include <gtest/gtest.h>

#include <cstring>

#include "pdf/document.h"
#include "pdf/parser.h"
#include "pdf/tests/pdf_test_util.h"

namespace qor::pdf {
namespace {

using testing::buildPdf;
using testing::bytesOf;
using testing::failure;

// buildPdf numbers its objects from 1 in list order, so the catalog must come first and the page
// tree root second for 2 0 R to hold.
const std::string kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const std::string kNoPages = "<< /Type /Pages /Kids [] /Count 0 >>";

bool hasLoss(const Document& document, std::string_view code) {
    for (const Loss& loss : document.losses)
        if (loss.code == code) return true;
    return false;
}

// Object 4 is nothing but a reference back to object 3, so neither stream's /Length can ever be
// known. Both must still come out as streams, with a loss recorded instead of an error or endless
// recursion.
TEST(PdfHostile, ReferenceCyclesReadAsNull) {
    // 3 -> 4 -> 3 through a stream's /Length and a self-referencing /Length.
    auto bytes = bytesOf(buildPdf({kCatalog, kNoPages, "<< /Length 4 0 R >> stream\nabc\nendstream", "3 0 R",
                                   "<< /Length 5 0 R >> stream\nxyz\nendstream"}));
    auto document = readDocument(bytes);
    Object stream = document->resolveRef({3, 0});
    ASSERT_TRUE(stream.isStream());
    EXPECT_EQ(stream.asStream().raw.size(), 3u);  // found by the search for endstream
    EXPECT_TRUE(document->resolveRef({5, 0}).isStream());
    EXPECT_TRUE(hasLoss(*document, "pdf/document/reference-cycle"));
}

TEST(PdfHostile, PageTrees) {
    // A kid that points back to the root.
    auto cycle = bytesOf(buildPdf({kCatalog, "<< /Type /Pages /Kids [3 0 R 2 0 R] >>", "<< /Type /Page >>"}));
    EXPECT_EQ(failure([&] { readDocument(cycle); }).first, "pdf/pages/cycle");
    // 10,000 nested page tree nodes.
    std::vector<std::string> deep = {kCatalog};
    // Node i has the single kid i + 1. The loop makes objects 2 to 10001 and the last points to
    // 10002, the page pushed after it, so the tree is complete and only its depth can fail.
    for (int i = 2; i < 10002; ++i) deep.push_back("<< /Type /Pages /Kids [" + std::to_string(i + 1) + " 0 R] >>");
    deep.push_back("<< /Type /Page >>");
    auto deepBytes = bytesOf(buildPdf(deep));
    EXPECT_EQ(failure([&] { readDocument(deepBytes); }).first, "pdf/pages/max-depth");
    struct Case {
        std::string pages;
        const char* code;
    };
    const Case cases[] = {
        {"<< /Type /Pages >>", "pdf/pages/missing-kids"},
        {"<< /Type /Pages /Kids [1] >>", "pdf/pages/non-ref-kid"},
        {"42", "pdf/pages/not-dict"},
    };
    for (const Case& c : cases) {
        auto bytes = bytesOf(buildPdf({kCatalog, c.pages}));
        EXPECT_EQ(failure([&] { readDocument(bytes); }).first, c.code) << c.pages;
    }
}

// Recovery stays off throughout, because an index rebuilt from the file body could hide what the
// walk along /Prev did.
TEST(PdfHostile, XrefChains) {
    std::string text = buildPdf({kCatalog, kNoPages});
    std::size_t xref = text.find("xref");
    // A /Prev to itself and a loop of two sections end the walk quietly.
    std::string self = text;
    // Replacing zero characters inserts. The trailer comes after the objects and the table, so no
    // object offset or startxref value goes stale.
    self.replace(self.find("/Root"), 0, "/Prev " + std::to_string(xref) + " ");
    auto selfBytes = bytesOf(self);
    auto document = readDocument(selfBytes, {.recoverXref = false});
    EXPECT_EQ(document->xref.sections.size(), 1u);

    std::string looped = text.substr(0, text.find("startxref"));
    // Ten zeros reserve room for an offset that is known only once this text has its final length.
    // Filling it in must not change that length.
    looped.replace(looped.find("/Root"), 0, "/Prev 0000000000 ");
    std::size_t second = looped.size();
    std::string digits = std::to_string(second);
    // The placeholder is 16 characters, the last ten of them digits, so the number ends flush
    // right: an offset of 412 gives /Prev 0000000412.
    looped.replace(looped.find("/Prev 0000000000") + 16 - digits.size(), digits.size(), digits);
    // This section points back to the first and startxref names this one, so the walk goes second,
    // first, second and must stop there.
    looped += "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 3 /Prev " + std::to_string(xref) + " >>\n";
    looped += "startxref\n" + std::to_string(second) + "\n%%EOF\n";
    auto loopedBytes = bytesOf(looped);
    document = readDocument(loopedBytes, {.recoverXref = false});
    EXPECT_EQ(document->xref.sections.size(), 2u);

    // A one-byte end of line in the table is read and reported.
    std::string oneByte = text;
    // Dropping the space after n cuts an in-use entry from 20 bytes to 19. The shortened text no
    // longer matches, so searching again from the same position moves on.
    for (std::size_t at = oneByte.find(" n \n"); at != std::string::npos; at = oneByte.find(" n \n", at)) oneByte.erase(at + 2, 1);
    std::size_t newXref = oneByte.find("xref");
    oneByte.replace(oneByte.rfind(std::to_string(xref)), std::to_string(xref).size(), std::to_string(newXref));
    auto oneByteBytes = bytesOf(oneByte);
    document = readDocument(oneByteBytes, {.recoverXref = false});
    EXPECT_TRUE(hasLoss(*document, "pdf/document/xref-tolerated"));

    // No startxref at all, without recovery.
    auto none = bytesOf(text.substr(0, text.find("startxref")));
    EXPECT_EQ(failure([&] { readDocument(none, {.recoverXref = false}); }).first, "pdf/document/no-startxref");
}

TEST(PdfHostile, XrefTableErrors) {
    struct Case {
        const char* table;
        const char* code;
    };
    // A good entry has ten offset digits, a space, five generation digits, a space, the flag and a
    // two-byte line end. The truncated case stops within the generation, and the underscore sits
    // where the first space belongs.
    const Case cases[] = {
        {"xref\n0 x\n", "pdf/xref/bad-subsection-header"},
        {"xref\n0 1\n0000000000 6553", "pdf/xref/truncated-entry"},
        {"xref\n0 1\n000000000x 65535 f \n", "pdf/xref/bad-digit"},
        {"xref\n0 1\n0000000000_65535 f \n", "pdf/xref/bad-entry-format"},
        {"xref\n0 1\n0000000000 65535 x \n", "pdf/xref/bad-entry-flag"},
        {"xraf\n", "pdf/xref/no-xref-keyword"},
    };
    for (const Case& c : cases) {
        auto bytes = bytesOf(c.table);
        EXPECT_EQ(failure([&] { parseXrefTable(bytes, 0); }).first, c.code) << c.table;
    }
}

std::string streamObject(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >> stream\n" + data + "\nendstream";
}

TEST(PdfHostile, ObjectStreams) {
    // Object 3 is an object stream that claims to hold itself.
    std::string text = buildPdf({kCatalog, kNoPages, streamObject("/Type /ObjStm /N 1 /First 4", "3 0 42")});
    std::string body = text.substr(0, text.find("xref"));
    std::size_t xrefAt = body.size();
    // A cross-reference stream: W [1 2 1], entries 0..3, object 3 compressed in 3.
    std::string records;
    // Packs one entry into four bytes, the middle field high byte first: 300 becomes 1 and 44. Two
    // bytes limit offsets to 65535, so the file has to stay small.
    auto record = [&](int type, int field, int index) {
        records += static_cast<char>(type);
        records += static_cast<char>(field >> 8);
        records += static_cast<char>(field & 0xFF);
        records += static_cast<char>(index);
    };
    record(0, 0, 0);
    record(1, static_cast<int>(text.find("1 0 obj")), 0);
    record(1, static_cast<int>(text.find("2 0 obj")), 0);
    // Type 2 means compressed: the field names the containing stream, the last byte the position
    // in it. Fetching object 3 therefore requires opening object 3 first.
    record(2, 3, 0);
    body += "4 0 obj\n" + streamObject("/Type /XRef /Size 5 /W [1 2 1] /Index [0 4] /Root 1 0 R", records) + "\nendobj\n";
    body += "startxref\n" + std::to_string(xrefAt) + "\n%%EOF\n";
    auto bytes = bytesOf(body);
    auto document = readDocument(bytes, {.recoverXref = false});
    EXPECT_EQ(failure([&] { document->resolveRef({3, 0}); }).first, "pdf/document/objstm-nested");

    // A /W whose first width is 0 reads every record as type 1.
    Dict dict = parseFromBytes(bytesOf("<< /Type /XRef /Size 2 /W [0 1 0] >>")).asDict();
    // Each record is one byte wide here. Without /Index the numbering starts at 0, so the second
    // byte describes object 1.
    std::vector<std::uint8_t> data = {0, 9};
    auto section = parseCrossRefStream(data, Object::dict(dict));
    EXPECT_EQ(section.entries.at(1).type, XrefType::InUse);
    EXPECT_EQ(section.entries.at(1).offset, 9);

    struct Case {
        const char* dict;
        const char* data;
        const char* code;
    };
    // The first /First bytes hold /N pairs of object number and offset. In the bad-pair case those
    // four bytes hold one pair where two are asked for. In the bad-offset case object 1 claims
    // offset 5, but only three bytes follow the header.
    const Case members[] = {
        {"<< /Type /XObject /N 1 /First 4 >>", "", "pdf/objstm/wrong-type"},
        {"<< /N 1 >>", "", "pdf/objstm/missing-int"},
        {"<< /N -1 /First 0 >>", "", "pdf/objstm/bad-N"},
        {"<< /N 1 /First 99 >>", "1 0 ", "pdf/objstm/bad-First"},
        {"<< /N 2 /First 4 >>", "1 0 2", "pdf/objstm/bad-pair"},
        {"<< /N 2 /First 8 >>", "1 5 2 0 1 2", "pdf/objstm/bad-offset"},
    };
    for (const Case& c : members) {
        Object streamDict = parseFromBytes(bytesOf(c.dict));
        auto payload = bytesOf(c.data);
        EXPECT_EQ(failure([&] { parseObjectStream(payload, streamDict); }).first, c.code) << c.dict;
    }
}

TEST(PdfHostile, EncryptionDictionaries) {
    // qpdf's RC4 128-bit fixture with its /Length rewritten in place to 0 and 4096 bits.
    auto original = testing::readFixture("enc-rc4-128.pdf");
    std::string text(original.begin(), original.end());
    for (const char* length : {"/Length 0  ", "/Length 4096"}) {
        std::string changed = text;
        std::size_t at = changed.find("/Filter /Standard /Length 128");
        ASSERT_NE(at, std::string::npos);
        // The key starts 18 characters into the match and "/Length 128" is 11 long. The 0 is
        // padded to that length; 4096 needs one more, taken from the space after /Standard, which
        // can go because a slash starts a new name by itself.
        changed.replace(at + 18, 11, length);
        if (std::strlen(length) == 12) changed.erase(at + 17, 1);  // keep every offset
        auto bytes = bytesOf(changed);
        // RC4 is allowed here so that the key length is what gets refused, not the cipher.
        EXPECT_EQ(failure([&] { readDocument(bytes, {.password = "user", .legacyRc4 = true}); }).first,
                  "pdf/crypto/bad-key-length") << length;
    }
    struct Case {
        std::string encrypt;
        const char* code;
    };
    // /V and /R are judged as a pair: /V 4 gets past the version check with /R 4 but not with /R
    // 3, and /V 5 with /R 5 or 6 but not with 4.
    const Case cases[] = {
        {"<< /Filter /Adobe.PubSec /V 4 /R 4 >>", "pdf/crypto/unsupported-filter"},
        {"<< /Filter /Standard /V 4 >>", "pdf/crypto/encrypt-dict/missing-V-R"},
        {"<< /Filter /Standard /V /Four /R 4 >>", "pdf/crypto/encrypt-dict/bad-V-R-type"},
        {"<< /Filter /Standard /V 3 /R 3 >>", "pdf/crypto/unsupported-version"},
        {"<< /Filter /Standard /V 4 /R 3 >>", "pdf/crypto/unsupported-version"},
        {"<< /Filter /Standard /V 5 /R 4 >>", "pdf/crypto/unsupported-version"},
        {"<< /Filter /Standard /V 4 /R 4 /StmF /StdCF /O <00> /U <00> >>", "pdf/crypto/v4/missing-cf-entry"},
        {"<< /Filter /Standard /V 4 /R 4 /StmF /StdCF /CF << /StdCF << /CFM /AESV3 >> >> >>", "pdf/crypto/v4/bad-cfm"},
        {"<< /Filter /Standard /V 4 /R 4 /O <00> /U <00> >>", "pdf/crypto/v4/bad-O-U"},
        {"<< /Filter /Standard /V 5 /R 6 /O <00> /U <00> >>", "pdf/crypto/v6/bad-O-U"},
        {"<< /Filter /Standard /V 5 /R 5 /O <00> /U <00> >>", "pdf/crypto/v5/bad-O-U"},
    };
    for (const Case& c : cases) {
        auto bytes = bytesOf(buildPdf({kCatalog, kNoPages, c.encrypt}, "/Root 1 0 R /Encrypt 3 0 R /ID [<01> <01>]"));
        EXPECT_EQ(failure([&] { readDocument(bytes, {.password = ""}); }).first, c.code) << c.encrypt;
    }
}

}  // namespace
}  // namespace qor::pdf
