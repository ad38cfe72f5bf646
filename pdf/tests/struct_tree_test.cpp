/*
 * Checks that a PDF's structure tree is read into nested StructNode values, and that its root
 * dictionary is typed strictly. Most tests write a small PDF with PdfBuilder, read it with
 * readStructure and compare the whole tree as one string made by show. Objects refer to each other
 * by number, so an object must be added or reserved before another can name it, and the catalog
 * entry comes last. The LibreOffice test also joins the leaves to the page's text by MCID.
 */
#include <gtest/gtest.h>

#include <map>

#include "pdf/page_text.h"
#include "pdf/struct_outline.h"
#include "pdf/struct_tree.h"
#include "pdf/tests/pdf_builder.h"

namespace qor::pdf {
namespace {

using testing::PdfBuilder;

// The outline as text: an element is its tag and page with its kids in
// brackets, a leaf is its mcid and page.
std::string show(const StructNode& node) {
    if (node.isLeaf()) return std::to_string(*node.mcid) + "@" + std::to_string(node.pageIndex);
    // An element without /S has no tag and shows as "-", which keeps it apart from a leaf.
    std::string out = node.tag.value_or("-") + "@" + std::to_string(node.pageIndex);
    if (node.kids.empty()) return out;
    out += "[";
    for (std::size_t i = 0; i < node.kids.size(); ++i) out += (i ? " " : "") + show(node.kids[i]);
    return out + "]";
}

std::string outline(PdfBuilder& pdf) {
    auto structure = readStructure(*pdf.open());
    if (!structure) return "untagged";
    std::string out;
    for (const StructNode& node : structure->elements) {
        if (!out.empty()) out += ' ';
        out += show(node);
    }
    return out;
}

// A document whose structure tree root is the object `root`.
std::string outlineOf(const std::string& root) {
    PdfBuilder pdf;
    pdf.page("");
    int rootNumber = pdf.add(root);
    pdf.catalog("/StructTreeRoot " + PdfBuilder::ref(rootNumber));
    return outline(pdf);
}

TEST(PdfStructTree, UntaggedDocuments) {
    PdfBuilder none;
    none.page("");
    EXPECT_EQ(outline(none), "untagged");
    for (const char* root : {"<< /Type /StructTreeRoot /K [] >>", "<< /Type /StructTreeRoot >>", "<< /Type /Catalog /K 9 0 R >>",
                             "<< /K 5 >>", "<< /K [5] >>", "[1 2]", "99 0 R"}) {
        // None of these roots may throw: an empty or absent /K, a wrong /Type, a /K of plain
        // integers, a root that is no dictionary and a reference to nothing each count as
        // untagged. The typing test at the end shows that typeStructTreeRoot itself throws for
        // some of them.
        EXPECT_EQ(outlineOf(root), "untagged") << root;
    }
}

TEST(PdfStructTree, ElementsLeavesAndPages) {
    PdfBuilder pdf;
    int page0 = pdf.page("");
    int page1 = pdf.page("");
    int shared = pdf.add("<< /S /P /K 9 >>");
    int list = pdf.add("<< /Type /StructElem /S /L /Pg " + PdfBuilder::ref(page1) + " /K [<< /S /LI /K [1 2] >> " +
                       PdfBuilder::ref(shared) + " << /Type /MCR /MCID 3 /Pg " + PdfBuilder::ref(page0) + " >> << /Type /OBJR >> 2.5 /Name] >>");
    int heading = pdf.add("<< /S /Heading1 /Pg " + PdfBuilder::ref(page0) + " /K 0 >>");
    int root = pdf.add("<< /Type /StructTreeRoot /RoleMap << /Heading1 /H1 >> /K [" + PdfBuilder::ref(heading) + " << /S /Sect /K [" +
                       PdfBuilder::ref(list) + " " + PdfBuilder::ref(shared) + " " + PdfBuilder::ref(list) + "] >> 77 0 R] >>");
    pdf.catalog("/StructTreeRoot " + PdfBuilder::ref(root));
    // The list is on page 1, and its LI and the shared P, having no /Pg, take that page over; the
    // MCR names page 0 itself, hence 3@0. The walk goes depth first and takes an object once, so
    // the shared P appears inside L and its later reference, like the second one to the list,
    // gives nothing. The OBJR, 2.5, /Name and the missing object 77 are skipped.
    EXPECT_EQ(outline(pdf), "H1@0[0@0] Sect@0[L@1[LI@1[1@1 2@1] P@1[9@1] 3@0]]");
}

TEST(PdfStructTree, RoleMapping) {
    struct Case {
        const char* type;
        const char* tag;
    };
    const Case cases[] = {
        {"Heading1", "H1"},  // custom to standard
        {"Chain", "P"},      // custom to custom to standard
        {"Ping", "Ping"},    // a cycle keeps the element's own type
        {"P", "P"},          // standard types are never remapped
        {"Bad", "Odd"},      // a mapping to a non-name stops there
        {"Unknown", "Unknown"},
    };
    for (const Case& c : cases) {
        PdfBuilder pdf;
        pdf.page("");
        // Chain goes to Middle and then to P, and stops there because P is standard, although the
        // map also sends P to H1. Bad reaches Odd, whose own entry is the number 5, so Odd stands.
        int roles = pdf.add("<< /Heading1 /H1 /Chain /Middle /Middle /P /Ping /Pong /Pong /Ping /P /H1 /Bad /Odd /Odd 5 >>");
        int root = pdf.add("<< /Type /StructTreeRoot /RoleMap " + PdfBuilder::ref(roles) + " /K << /S /" + c.type + " >> >>");
        pdf.catalog("/StructTreeRoot " + PdfBuilder::ref(root));
        EXPECT_EQ(outline(pdf), std::string(c.tag) + "@0") << c.type;
    }
    PdfBuilder noTag;
    noTag.page("");
    int root = noTag.add("<< /K << /K 4 >> >>");
    noTag.catalog("/StructTreeRoot " + PdfBuilder::ref(root));
    // An element without a type is kept with its kids instead of being dropped.
    EXPECT_EQ(outline(noTag), "-@0[4@0]");
}

TEST(PdfStructTree, LoopsAndDeepNesting) {
    PdfBuilder loop;
    loop.page("");
    // Both numbers are reserved first because the two objects refer to each other.
    int a = loop.reserve(), b = loop.reserve();
    loop.set(a, "<< /S /Div /K [0 " + PdfBuilder::ref(b) + "] >>");
    loop.set(b, "<< /S /P /K [1 " + PdfBuilder::ref(a) + " " + PdfBuilder::ref(b) + "] >>");
    int root = loop.add("<< /K [" + PdfBuilder::ref(a) + " " + PdfBuilder::ref(b) + "] >>");
    loop.catalog("/StructTreeRoot " + PdfBuilder::ref(root));
    // The walk takes a, then b inside it. The references from b back to a and to itself, and the
    // root's own reference to b, meet objects already taken and add nothing.
    EXPECT_EQ(outline(loop), "Div@0[0@0 P@0[1@0]]");

    PdfBuilder deep;
    deep.page("");
    const int levels = 100000;
    int first = deep.reserve();
    for (int i = 1; i < levels; ++i) deep.reserve();
    for (int i = 0; i < levels; ++i) {
        std::string kids = std::to_string(i);
        if (i + 1 < levels) {
            kids += ' ';
            // Relies on reserve giving consecutive numbers: level i is object first + i and holds
            // its own MCID and the next level.
            kids += PdfBuilder::ref(first + i + 1);
        }
        deep.set(first + i, "<< /S /Div /K [" + kids + "] >>");
    }
    root = deep.add("<< /K " + PdfBuilder::ref(first) + " >>");
    deep.catalog("/StructTreeRoot " + PdfBuilder::ref(root));
    auto structure = readStructure(*deep.open());
    ASSERT_TRUE(structure);
    // Counts the element at which the walk stopped, not the many levels below it.
    EXPECT_EQ(structure->tooDeep, 1u);
    std::size_t depth = 0;
    for (const StructNode* node = &structure->elements.at(0); node; ++depth) {
        // A level that was kept whole has two kids, its leaf and the next element. The last one
        // lost its element, so it has one kid and ends the loop after being counted itself.
        node = node->kids.size() == 2 ? &node->kids[1] : nullptr;
    }
    EXPECT_EQ(depth, kMaxStructDepth);
}

// The text of an element: its leaves' runs, in order.
std::string textOf(const StructNode& node, const std::map<std::int64_t, std::string>& byMcid) {
    if (node.isLeaf()) {
        auto found = byMcid.find(*node.mcid);
        return found == byMcid.end() ? "" : found->second;
    }
    std::string out;
    for (const StructNode& kid : node.kids) out += textOf(kid, byMcid);
    return out;
}

TEST(PdfStructTree, LibreOfficeTaggedExport) {
    auto bytes = testing::readTextFixture("lo-tagged.pdf");
    auto document = readDocument(bytes);
    auto structure = readStructure(*document);
    ASSERT_TRUE(structure);
    ASSERT_EQ(structure->elements.size(), 1u);
    EXPECT_EQ(show(structure->elements[0]),
              "Document@0[H1@0[0@0] P@0[1@0 2@0] H2@0[3@0] L@0[LI@0[LBody@0[P@0[4@0 5@0]]] LI@0[LBody@0[P@0[6@0 7@0]]] "
              "LI@0[LBody@0[P@0[8@0 9@0]]]] Table@0[TR@0[TD@0[P@0[10@0]] TD@0[P@0[11@0]] TD@0[P@0[12@0]]] "
              "TR@0[TD@0[P@0[13@0]] TD@0[P@0[14@0]] TD@0[P@0[15@0]]]] P@0[16@0]]");
    std::map<std::int64_t, std::string> byMcid;
    for (const TextRun& run : extractPageText(*document, 0).runs) {
        // Appends because several runs may share an MCID. MCID alone is enough as a key here,
        // since the leaves above are all on page 0.
        if (run.mcid) byMcid[*run.mcid] += run.text;
    }
    const auto& kids = structure->elements[0].kids;
    EXPECT_EQ(textOf(kids[0], byMcid), "Quarterly Report");
    EXPECT_EQ(textOf(kids[2], byMcid), "Highlights");
    EXPECT_EQ(textOf(kids[3].kids[1], byMcid), "\xE2\x80\xA2" "Costs stayed flat");
    EXPECT_EQ(textOf(kids[4].kids[1].kids[1], byMcid), "1200");
    EXPECT_EQ(textOf(kids[5], byMcid), "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1 \xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xB5 and "
                                        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80 close the report.");
    auto untagged = testing::readTextFixture("lo-untagged.pdf");
    EXPECT_FALSE(readStructure(*readDocument(untagged)));
}

TEST(PdfStructTree, TypingTheRoot) {
    using testing::failure;
    Object dict = Object::dict(Dict({{"Type", Object::name("StructTreeRoot")},
                                     {"K", Object::ref(4)},
                                     {"RoleMap", Object::dict({})},
                                     {"ClassMap", Object::integer(1)},
                                     {"ParentTreeNextKey", Object::integer(12)},
                                     {"Custom", Object::boolean(true)}}));
    // A single reference in /K becomes a list of one. A /ClassMap of the wrong type turns into
    // null without an error, and a key that is not known goes to extras. A wrong /Type or /K does
    // throw; failure returns the code first and the message second.
    StructTreeRoot root = typeStructTreeRoot(dict);
    EXPECT_EQ(root.kids.size(), 1u);
    EXPECT_TRUE(root.roleMap.isDict());
    EXPECT_TRUE(root.classMap.isNull());
    EXPECT_EQ(root.parentTreeNextKey, 12);
    EXPECT_TRUE(root.extras.has("Custom"));
    EXPECT_EQ(failure([] { typeStructTreeRoot(Object::integer(1)); }).first, "pdf/tagged/struct-tree/not-dict");
    EXPECT_EQ(failure([] { typeStructTreeRoot(Object::dict(Dict({{"Type", Object::name("X")}}))); }).second,
              "/Type entry must be /StructTreeRoot");
    EXPECT_EQ(failure([] { typeStructTreeRoot(Object::dict(Dict({{"K", Object::array({Object::integer(1)})}}))); }).second,
              "StructTreeRoot /K array entries must be refs or dicts");
    EXPECT_EQ(failure([] { typeStructTreeRoot(Object::dict(Dict({{"K", Object::integer(1)}}))); }).second,
              "StructTreeRoot /K must be a ref, dict, or array");
}

}  // namespace
}  // namespace qor::pdf
