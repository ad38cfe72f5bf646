/*
 * Checks how a package is put together from named entries, what it refuses, and what is then read
 * from it. Most package tests hand packageFromEntries a list of names and bytes made in memory;
 * the archive tests write ZIP bytes and go through readPackage, because there the declared sizes
 * can differ from the data. Refusals are compared as pairs of code and message, so a change of
 * either string breaks a test. The last tests work on a finished package and on parsed XML trees.
 * The tests share no state: each builds its own entries.
 */
#include <gtest/gtest.h>

#include "fw/xml.h"
#include "ooxml/markup_compat.h"
#include "ooxml/ooxml_errors.h"
#include "ooxml/opc_package.h"
#include "ooxml/opc_properties.h"
#include "ooxml/tests/docx_test_package.h"

namespace qor::ooxml {
namespace {

using testing::bytesOf;

// Runs `read` and returns the OoxmlError's code and message ("" when it passed).
template <class Read>
std::pair<std::string, std::string> failure(Read read) {
    // An exception of another type is not turned into a pair: it leaves the helper and fails the
    // test that called it.
    try {
        read();
    } catch (const OoxmlError& e) {
        return {e.code(), e.what()};
    }
    // A read that passes gives two empty strings, so a test that expects a code fails by plain
    // comparison.
    return {};
}

TEST(OpcPaths, RelationshipPartsAndTargets) {
    EXPECT_TRUE(isRelsPath("_rels/.rels"));
    EXPECT_TRUE(isRelsPath("word/_rels/document.xml.rels"));
    EXPECT_FALSE(isRelsPath("_rels/foo.rels"));  // top-level _rels folder: an ordinary part
    EXPECT_FALSE(isRelsPath("word/document.xml"));
    // The two directions undo each other: entry names have no leading slash, part names have one,
    // and "/" stands for the package itself.
    EXPECT_EQ(ownerPartFromRels("_rels/.rels"), "/");
    EXPECT_EQ(ownerPartFromRels("word/_rels/document.xml.rels"), "/word/document.xml");
    EXPECT_EQ(relsPathFor("/"), "_rels/.rels");
    EXPECT_EQ(relsPathFor("/word/document.xml"), "word/_rels/document.xml.rels");

    struct Case {
        const char* source;
        const char* target;
        const char* expected;
    };
    // The source's last segment is dropped before the target is applied: "/word/document.xml" with
    // "../media/image1.png" leaves /word/, then leaves word, and gives /media/image1.png. Steps
    // above the root are clamped, so "/doc.xml" with "../../x" gives /x. An absolute target
    // ignores the source.
    for (const Case& c : {Case{"/word/document.xml", "../media/image1.png", "/media/image1.png"},
                          Case{"/word/document.xml", "media/image1.png", "/word/media/image1.png"},
                          Case{"/doc.xml", "../../x", "/x"}, Case{"/word/document.xml", "/abs/y.xml", "/abs/y.xml"},
                          Case{"/", "word/./document.xml", "/word/document.xml"}})
        EXPECT_EQ(resolveTarget(c.source, c.target), c.expected) << c.source << " + " << c.target;
}

TEST(OpcPackage, EntriesBecomePartsAndRelationships) {
    // The text of _rels/foo.rels is no XML, so the package can be built only if that entry is kept
    // as a plain part and never parsed as relationships. The name "media/" ends in a slash and
    // stands for a folder, which must not become a part.
    auto entries = testing::docxEntries("<w:p/>", {{"_rels/foo.rels", "not a relationship part"}, {"media/", ""}});
    Package package = packageFromEntries(entries);
    EXPECT_TRUE(package.part("/word/document.xml"));
    EXPECT_TRUE(package.part("/_rels/foo.rels"));
    // Relationship parts and the content types are taken in while the package is built and are not
    // kept as parts; the relationships of word/_rels/document.xml.rels are filed under their
    // owner, /word/document.xml.
    EXPECT_FALSE(package.part("/word/_rels/document.xml.rels"));
    EXPECT_FALSE(package.part("/[Content_Types].xml"));
    EXPECT_FALSE(package.part("/media/"));
    ASSERT_EQ(package.relsOf("/").size(), 1u);
    EXPECT_EQ(package.relsOf("/")[0].target, "word/document.xml");
    EXPECT_TRUE(package.rels.count("/word/document.xml"));
    EXPECT_EQ(package.contentTypes.lookup("/word/document.xml"), "application/xml");
    // The extension is matched without regard to case, and a name without extension or entry of
    // its own gives no type rather than a default.
    EXPECT_EQ(package.contentTypes.lookup("/a/picture.PNG"), "image/png");
    EXPECT_EQ(package.contentTypes.lookup("/a/noext"), std::nullopt);
}

TEST(OpcPackage, StructuralFaults) {
    // Replaces the text of an entry that is already there. A name that docxEntries does not
    // produce would change nothing, and the expected fault would not arise.
    auto withEntry = [](std::string name, std::string text) {
        auto entries = testing::docxEntries("<w:p/>");
        for (auto& entry : entries)
            if (entry.first == name) entry.second = bytesOf(text);
        return entries;
    };
    auto withoutTypes = testing::docxEntries("<w:p/>");
    // Relies on docxEntries putting [Content_Types].xml first.
    withoutTypes.erase(withoutTypes.begin());
    EXPECT_EQ(failure([&] { packageFromEntries(withoutTypes); }),
              std::make_pair(std::string("opc/missing-content-types"), std::string("OPC: missing [Content_Types].xml")));
    EXPECT_EQ(failure([&] { packageFromEntries(withEntry("[Content_Types].xml", "<Other/>")); }),
              std::make_pair(std::string("opc/content-types-bad-root"), std::string("OPC: expected <Types>, got <Other>")));
    // Text that does not parse has another code than a root with the wrong name.
    EXPECT_EQ(failure([&] { packageFromEntries(withEntry("[Content_Types].xml", "<Types>")); }).first,
              "opc/invalid-content-types");
    EXPECT_EQ(failure([&] { packageFromEntries(withEntry("_rels/.rels", "<Wrong/>")); }),
              std::make_pair(std::string("opc/invalid-rels"), std::string("OPC: failed to parse rels")));
}

TEST(OpcPackage, DepthLimit) {
    std::string deep;
    // 1001 nested elements are one more than the default limit of 1000 allows.
    for (int i = 0; i < 1001; ++i) deep += "<a>";
    for (int i = 0; i < 1001; ++i) deep += "</a>";
    auto entries = testing::docxEntries("<w:p/>", {{"word/deep.xml", deep}});
    EXPECT_EQ(failure([&] { packageFromEntries(entries); }),
              std::make_pair(std::string("opc/xml-too-deep"),
                             std::string("OPC: part word/deep.xml nests elements deeper than 1000")));
    ArchiveLimits off;
    // Zero switches the depth check off, so the entries refused above now pass.
    off.maxDepth = 0;
    EXPECT_NO_THROW(packageFromEntries(entries, off));
    // The same bytes under a .bin name pass with the default limit, as the check is not applied to
    // that entry.
    auto binary = testing::docxEntries("<w:p/>", {{"word/deep.bin", deep}});
    EXPECT_NO_THROW(packageFromEntries(binary));

    // Comments, CDATA, instructions, empty tags and ">" inside quotes do not nest.
    std::string markup = R"(<?xml version="1.0"?><!-- <a><b> --><r x="1>2"><e/><![CDATA[<c><d>]]></r>)";
    // The span looks at the string's own bytes without copying them, so the string must outlive
    // it. Here r is the one level opened, and a limit of 1 is enough.
    std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(markup.data()), markup.size());
    EXPECT_TRUE(nestingWithin(span, 1));
}

// How the depth check reads markup one level deep: what opens a level, what
// closes one, what it skips, and where unclosed markup ends the scan.
TEST(OpcPackage, DepthCountsStartTagsOnly) {
    // With a limit of 1, false means that a second level was opened. In "<a></><b>" the empty end
    // tag closes a, so b opens level 1 again and the result is true. In "<a><!--><b>" the comment
    // already ends at its first ">", so b counts as level 2 and the result is false.
    const std::pair<std::string, bool> cases[] = {
        {"<a><b>", false},
        {"<a/><b/>", true},
        {"</a><a></a><b>", true},         // an end tag never takes the depth below zero
        {"<a><>", false},                 // an empty name still opens a level
        {"<a></><b>", true},
        {"<a x='>' y=\"<\"><b>", false},  // ">" inside either quote does not end the tag
        {"<a x=\"1>", true},              // an unclosed quote ends the scan
        {"<a></b", true},                 // so does an unclosed end tag
        {"<a>x<", true},
        {"<a><!--><b>", false},           // "-->" is looked for from the comment's "<"
        {"<a><!-- <b> -->", true},
        {"<a><![CDATA[<b>]]>", true},
        {"<a><![CDATA[<b>", true},
        {"<a><?pi <b>?>", true},
        {"<a><!DOCTYPE x><b>", false},
    };
    for (const auto& [markup, within] : cases) {
        std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(markup.data()), markup.size());
        EXPECT_EQ(nestingWithin(span, 1), within) << markup;
    }
}

TEST(OpcPackage, ArchiveLimitsRefuseBombsBeforeInflating) {
    std::vector<testing::ZipEntrySpec> many;
    // The entries are empty, so neither size nor ratio can refuse them; the count alone does.
    for (int i = 0; i < 8193; ++i) many.push_back({"p" + std::to_string(i), {}, 0, 0});
    EXPECT_EQ(failure([&] { readPackage(testing::writeZip(many)); }),
              std::make_pair(std::string("opc/zip-bomb"), std::string("OPC: too many parts in archive")));

    // The directory declares far more than the data holds: the limits fire
    // from the declared sizes, before any extraction.
    Bytes data(1000, 'x');
    // The last two numbers are the declared full and compressed sizes: 300000 / 1000 is a ratio of
    // 300, over the limit, while the total stays small.
    auto ratio = testing::writeZip({{"big.xml", data, 300000, 1000}});
    EXPECT_EQ(failure([&] { readPackage(ratio); }),
              std::make_pair(std::string("opc/zip-bomb"), std::string("OPC: per-entry compression ratio exceeds limit")));
    Bytes large(1600000, 'x');  // ratio 187.5 for the 300,000,000 bytes it claims
    // Here a.bin has ratio 1 and b.bin 187.5, which both pass, so the refusal comes from the
    // declared sum of 300,001,000 bytes.
    auto total = testing::writeZip({{"a.bin", data, 1000, 1000}, {"b.bin", large, 300000000, 1600000}});
    EXPECT_EQ(failure([&] { readPackage(total); }),
              std::make_pair(std::string("opc/zip-bomb"), std::string("OPC: uncompressed payload exceeds limit")));

    ArchiveLimits noParts;
    // Zero switches the count limit off. The archive then gets as far as the package reader, which
    // misses [Content_Types].xml; that later error shows that the count no longer stopped it.
    noParts.maxParts = 0;
    EXPECT_EQ(failure([&] { readPackage(testing::writeZip(many), noParts); }).first, "opc/missing-content-types");
}

TEST(OpcPackage, NotAnArchive) {
    const std::uint8_t ole[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0, 0, 0, 0, 0, 0, 0, 0,
                                0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0};
    auto [code, message] = failure([&] { readPackage(ole); });
    EXPECT_EQ(code, "opc/invalid-zip");
    // Only the start of the message is fixed; what follows it may vary. Empty input gets the same
    // code.
    EXPECT_TRUE(message.starts_with("OPC: failed to unzip archive: ")) << message;
    EXPECT_EQ(failure([] { readPackage({}); }).first, "opc/invalid-zip");
}

TEST(OpcProperties, CoreTitleFirstOccurrence) {
    auto entries = testing::docxEntries("<w:p/>", {{"docProps/core.xml",
                                                    R"(<cp:coreProperties xmlns:cp="c" xmlns:dc="d"><dc:title> First </dc:title>)"
                                                    R"(<dc:title>Second</dc:title><dc:creator>Ann</dc:creator></cp:coreProperties>)"}});
    // The second entry must be the package's own relationships. They are replaced to add the
    // core-properties relationship, which ties docProps/core.xml to the package.
    entries[1].second = bytesOf(
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
        R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>)"
        R"(</Relationships>)");
    Package package = packageFromEntries(entries);
    fw::Json core = readCoreProperties(package);
    // White space around the value is kept, and the second title does not overwrite the first.
    EXPECT_EQ(core["title"], fw::Json(" First "));
    EXPECT_EQ(core["creator"], fw::Json("Ann"));
    // Without such a part the result is null, not an empty object.
    EXPECT_TRUE(readExtendedProperties(package).isNull());
}

TEST(MarkupCompat, AlternateContentAndIgnorablePrefixes) {
    auto doc = fw::xml::parse(
        R"(<w:r xmlns:mc="m" mc:Ignorable="w14" w14:attr="x" a="1">)"
        R"(<mc:AlternateContent><mc:Choice Requires="wps"><wps:shape/></mc:Choice>)"
        R"(<mc:Fallback><w:pict/></mc:Fallback></mc:AlternateContent>)"
        R"(<w14:extra><w:t>gone</w:t></w14:extra><w:t>kept</w:t></w:r>)");
    // No prefix is supported here, so the Choice that requires wps is passed over and the children
    // of Fallback take the place of the whole AlternateContent. The ignorable w14 element goes
    // with its content, and so do the w14 attribute and mc:Ignorable itself. The prefixes w, w14
    // and wps are not declared in this text, so they are matched as written and not by namespace.
    processMarkupCompatibility(doc, *doc.root(), {});
    EXPECT_EQ(fw::xml::serializeNode(*doc.root()), R"(<w:r xmlns:mc="m" a="1"><w:pict/><w:t>kept</w:t></w:r>)");

    auto supported = fw::xml::parse(
        R"(<p><mc:AlternateContent><mc:Choice Requires="wps"><wps:shape/></mc:Choice><mc:Fallback><w:pict/></mc:Fallback></mc:AlternateContent></p>)");
    MarkupCompatOptions options;
    // With wps supported the Choice is taken, and its children replace the AlternateContent in the
    // same way.
    options.supportedPrefixes = {"wps"};
    processMarkupCompatibility(supported, *supported.root(), options);
    EXPECT_EQ(fw::xml::serializeNode(*supported.root()), "<p><wps:shape/></p>");

    // ProcessContent changes what happens to an ignorable element: v:box itself goes, but its
    // child b stays at the same place between the two texts, whereas w14:extra above lost its
    // content.
    auto content = fw::xml::parse(R"(<p mc:Ignorable="v" mc:ProcessContent="v:box">a<v:box><b/></v:box>c</p>)");
    processMarkupCompatibility(content, *content.root(), {});
    EXPECT_EQ(fw::xml::serializeNode(*content.root()), "<p>a<b/>c</p>");
}

}  // namespace
}  // namespace qor::ooxml
