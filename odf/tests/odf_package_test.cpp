/*
 * Tests how a package is opened and how broken or oversized ones are refused. The archives are
 * built in memory from lists of entries and passed to readPackage, openDocument or readOdt,
 * depending on how much of the reading a case needs. Failures are mostly compared as pairs of
 * error code and message, so a change to either text shows up here.
 */
#include <gtest/gtest.h>

#include "odf/odf_errors.h"
#include "odf/odf_package.h"
#include "odf/odt_reader.h"
#include "odf/tests/odt_test_package.h"

namespace qor::odf {
namespace {

using namespace testing;
using fw::Json;

// The code and message a call fails with.
template <class Call>
std::pair<std::string, std::string> failure(Call call) {
    // A call that succeeds yields the "(none)" pair, so a missing error shows as a plain mismatch.
    // Exceptions other than OdfError are not caught and fail the test themselves.
    try {
        call();
    } catch (const OdfError& error) {
        return {error.code(), error.what()};
    }
    return {"(none)", "(none)"};
}

std::pair<std::string, std::string> fault(std::string code, std::string message) { return {code, message}; }

TEST(OdfPackage, EntriesBecomePartsAndSidePartsAreRead) {
    // "Pictures/" is a directory entry without data; it must not turn into a part.
    Entries more = {{"Pictures/", {}},
                    {"Pictures/a.png", bytesOf("PNG")},
                    {"meta.xml", bytesOf("<office:document-meta " + kNamespaces + R"( xmlns:dc="http://purl.org/dc/elements/1.1/"><office:meta><dc:title>First</dc:title><dc:title> Second </dc:title></office:meta></office:document-meta>)")},
                    {"styles.xml", bytesOf(stylesXml("<style:style style:name=\"A\"/>"))}};
    // The blank before the type and the line break after it must be gone from package.mimetype.
    Entries entries = odtEntries(contentXml("<text:p>x</text:p>"), more, " application/vnd.oasis.opendocument.text\n",
                                 R"(<manifest:file-entry manifest:full-path="Pictures/a.png" manifest:media-type="image/png" manifest:size="3"/>)");
    OpenedDocument opened = openDocument(zipOf(entries), DocumentKind::Text);
    const Package& package = opened.package;
    EXPECT_EQ(package.mimetype, "application/vnd.oasis.opendocument.text");
    EXPECT_EQ(package.manifest.version, "1.3");
    ASSERT_EQ(package.manifest.entries.size(), 2u);
    EXPECT_EQ(package.manifest.find("Pictures/a.png")->mediaType, "image/png");
    // The size is kept as the text of the attribute, not as a number.
    EXPECT_EQ(package.manifest.find("Pictures/a.png")->size, "3");
    // An entry without manifest:size leaves the field unset, which differs from an empty or zero
    // size.
    EXPECT_FALSE(package.manifest.entries[0].size);
    EXPECT_TRUE(package.part("Pictures/a.png"));
    EXPECT_FALSE(package.part("Pictures/"));
    // The mimetype and the manifest are read into fields of their own and are not offered as
    // parts.
    EXPECT_FALSE(package.part("mimetype"));
    EXPECT_FALSE(package.part("META-INF/manifest.xml"));
    ASSERT_TRUE(opened.meta);
    // Of two dc:title elements the last one wins, and its surrounding blanks are kept.
    EXPECT_EQ(opened.meta->title, " Second ");
    ASSERT_TRUE(opened.styles);
    EXPECT_EQ(opened.styles->styles.size(), 1u);
    EXPECT_FALSE(opened.settings);

    // Without side parts the fields stay unset.
    OpenedDocument bare = openDocument(odt("<text:p>x</text:p>"), DocumentKind::Text);
    EXPECT_FALSE(bare.meta);
    EXPECT_FALSE(bare.styles);
}

TEST(OdfPackage, StructuralFaults) {
    const std::string content = contentXml("<text:p>x</text:p>");
    // Returns a call that holds its own copy of the entries, because failure runs it later, after
    // the argument is gone.
    auto open = [](Entries entries) { return [entries] { openDocument(zipOf(entries), DocumentKind::Text); }; };
    Entries noMimetype = odtEntries(content);
    // These removals rely on the order odtEntries builds: the mimetype first, the manifest second
    // and, with no extra entries, content.xml last.
    noMimetype.erase(noMimetype.begin());
    Entries noManifest = odtEntries(content);
    noManifest.erase(noManifest.begin() + 1);
    Entries badRoot = odtEntries(content);
    badRoot[1].second = bytesOf("<manifest:wrong/>");
    Entries noContent = odtEntries(content);
    noContent.pop_back();
    // XML that stops in the middle of a tag: a side part that is present but unreadable fails the
    // whole opening, unlike one that is absent.
    Entries badSettings = odtEntries(content, {{"settings.xml", bytesOf("<office:document-settings><oops")}});
    Entries wrongStylesRoot = odtEntries(content, {{"styles.xml", bytesOf("<office:document-content/>")}});
    Entries badContent = odtEntries("<office:document-content><office:body>");
    Entries noBody = odtEntries("<office:document-content " + kNamespaces + "/>");
    Entries wrongContentRoot = odtEntries("<office:document-styles/>");
    const std::string quotedOds = "odt: unexpected mimetype \"application/vnd.oasis.opendocument.spreadsheet\"";

    // A mimetype of white space alone counts as empty, as it is trimmed first. The prefix of a
    // message matches the end of its code, which tells the stage that refused the package.
    const std::pair<Entries, std::pair<std::string, std::string>> cases[] = {
        {noMimetype, fault("odf/parse-error/pkg", "pkg: missing mimetype")},
        {odtEntries(content, {}, ""), fault("odf/parse-error/mimetype", "mimetype: empty")},
        {odtEntries(content, {}, " \n"), fault("odf/parse-error/mimetype", "mimetype: empty")},
        {noManifest, fault("odf/parse-error/pkg", "pkg: missing META-INF/manifest.xml")},
        {badRoot, fault("odf/parse-error/manifest", "manifest: unexpected root <manifest:wrong>")},
        {odtEntries(content, {}, "application/vnd.oasis.opendocument.spreadsheet"), fault("odf/parse-error/odt", quotedOds)},
        {noContent, fault("odf/parse-error/odt", "odt: missing content.xml")},
        {noBody, fault("odf/parse-error/odt", "odt: missing <office:body> in content.xml")},
        {wrongContentRoot, fault("odf/parse-error/odt", "odt: unexpected content root <office:document-styles>")},
        {wrongStylesRoot, fault("odf/parse-error/styles", "styles: unexpected root <office:document-content>")},
    };
    for (const auto& [entries, expected] : cases) EXPECT_EQ(failure(open(entries)), expected);
    // For XML that ends too early only the code is compared, not the wording of the message.
    EXPECT_EQ(failure(open(badSettings)).first, "odf/parse-error/settings");
    EXPECT_EQ(failure(open(badContent)).first, "odf/parse-error/odt");
    // readPackage is called directly here, as the bytes fail before there is any document kind to
    // check.
    EXPECT_EQ(failure([] { readPackage(bytesOf("not a zip at all")); }),
              fault("odf/parse-error/pkg", "pkg: not a valid ZIP archive"));
}

TEST(OdfPackage, PresentationHandedToTheTextReader) {
    Entries entries = odtEntries(contentXml(""), {}, "application/vnd.oasis.opendocument.presentation");
    // The refusal has to quote the type that was found, so that the user sees what kind of
    // document was handed in.
    auto [code, message] = failure([&] { readOdt(zipOf(entries)); });
    EXPECT_EQ(code, "odf/parse-error/odt");
    EXPECT_NE(message.find("\"application/vnd.oasis.opendocument.presentation\""), std::string::npos);
}

TEST(OdfPackage, EncryptedPackageSaysSo) {
    // The manifest marks content.xml as encrypted through its manifest:encryption-data child.
    const std::string encrypted =
        R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml" manifest:size="900">)"
        R"(<manifest:encryption-data manifest:checksum-type="SHA1/1K" manifest:checksum="x">)"
        R"(<manifest:algorithm manifest:algorithm-name="Blowfish CFB" manifest:initialisation-vector="x"/>)"
        R"(</manifest:encryption-data></manifest:file-entry>)";
    // The content is not XML, so parsing it before looking at the manifest would end in the
    // general "odf/parse-error/odt" and hide the real cause.
    Entries entries = odtEntries("\x01\x02 ciphertext, not XML", {}, "application/vnd.oasis.opendocument.text", encrypted);
    auto [code, message] = failure([&] { readOdt(zipOf(entries)); });
    EXPECT_EQ(code, "odf/parse-error/encrypted");
    EXPECT_NE(message.find("encrypted"), std::string::npos) << message;
}

TEST(OdfPackage, ArchiveLimitsRefuseBombsBeforeInflating) {
    // The entries of odtEntries count too: the loop fills the list up to 4097 in all, one more
    // than the default limit takes.
    Entries many = odtEntries(contentXml(""));
    while (many.size() < 4097) many.push_back({"f" + std::to_string(many.size()), bytesOf("x")});
    EXPECT_EQ(failure([&] { readPackage(zipOf(many)); }), fault("odf/parse-error/zip-bomb", "pkg: too many entries in archive"));
    // A limit of 0 switches the test off, so the same archive opens.
    EXPECT_NO_THROW(readPackage(zipOf(many), PackageLimits{.maxParts = 0}));
    // With one entry fewer the archive holds 4096, exactly the limit, which is still accepted.
    many.pop_back();
    EXPECT_NO_THROW(readPackage(zipOf(many)));

    // Adds an entry whose declared and compressed sizes are chosen freely, whatever its data
    // holds; the other entries state their true size for both.
    auto withEntry = [](std::uint32_t declared, std::uint32_t compressed, Bytes data) {
        std::vector<ZipEntrySpec> specs;
        for (auto& [name, bytes] : odtEntries(contentXml("")))
            specs.push_back({name, bytes, static_cast<std::uint32_t>(bytes.size()), static_cast<std::uint32_t>(bytes.size())});
        specs.push_back({"bomb", std::move(data), declared, compressed});
        return writeZip(specs);
    };
    // Declared 201 times the compressed size: refused from the directory alone.
    EXPECT_EQ(failure([&] { readPackage(withEntry(201 * 10, 10, Bytes(10, 'x'))); }),
              fault("odf/parse-error/zip-bomb", "pkg: per-entry compression ratio exceeds limit"));
    // The ratio test is off here, so the total decides: the 2000 bytes declared for one entry
    // already pass the limit of 1000.
    EXPECT_EQ(failure([&] { readPackage(withEntry(2000, 10, Bytes(10, 'x')), {.maxUncompressed = 1000, .maxRatio = 0}); }),
              fault("odf/parse-error/zip-bomb", "pkg: uncompressed payload exceeds limit"));
    // A stored entry of compressed size 0 is never tested for ratio.
    EXPECT_NO_THROW(readPackage(withEntry(0, 0, {})));
    try {
        readPackage(withEntry(201 * 10, 10, Bytes(10, 'x')));
    } catch (const ParseError& error) {
        // Besides the message, the error carries the limit under its PackageLimits name and the
        // entry that broke it.
        EXPECT_EQ(error.context()["limit"], Json("maxRatio"));
        EXPECT_EQ(error.context()["name"], Json("bomb"));
    }
}

TEST(OdfPackage, LimitOptionsAreChecked) {
    EXPECT_EQ(PackageLimits::fromOptions(Json::Object{{"maxParts", 0}}).maxParts, 0u);
    // Keys that are not limits, such as `notes`, are passed over, so one record can hold the
    // reader's flags and the limits together.
    EXPECT_EQ(PackageLimits::fromOptions(Json::Object{{"maxRatio", 5}, {"notes", true}}).maxRatio, 5u);
    // Numbers in text form are not converted, and true is not taken for 1.
    for (Json bad : {Json(-1), Json("10"), Json(true)})
        EXPECT_EQ(failure([&] { PackageLimits::fromOptions(Json::Object{{"maxUncompressed", bad}}); }),
                  fault("odf/contract-error/pkg", "pkg: maxUncompressed must be a finite number >= 0 (0 disables)"));
}

}  // namespace
}  // namespace qor::odf
