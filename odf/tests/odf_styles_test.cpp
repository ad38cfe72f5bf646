/*
 * Resolves small style sheets written as XML strings and compares what StyleResolver, FormatTest
 * and intAttr answer. The resolver tests go through Fixture, which parses the fragments, keeps the
 * documents and builds the resolver over pointers to their nodes. For text styles, textStyle
 * writes the XML and flagsOf turns the answer into a short string, so that a table of cases can
 * hold names and expected strings. Two tests at the end need no resolver: one walks parent chains
 * in FormatTest, the other reads integers from attributes.
 */
#include <gtest/gtest.h>

#include "odf/odf_names.h"
#include "odf/odf_styles.h"

namespace qor::odf {
namespace {

// A resolver over automatic styles, font faces and named styles given as XML.
struct Fixture {
    // The resolver is given raw pointers to nodes of these three documents. They are declared
    // before it, so they are built first and destroyed last, and the pointers stay valid for as
    // long as the resolver exists.
    fw::xml::Document automatic, faces, named;
    // Optional because it can only be built in the constructor body, once the documents are
    // parsed.
    std::optional<StyleResolver> resolver;

    // Each fragment is wrapped in a root element, since an XML document may have only one root; an
    // empty string therefore gives an empty list of styles. The default faces offer two ways to be
    // monospace, a fixed pitch (Mono) and the generic family "modern" (Code), and one face that is
    // neither (Serif).
    Fixture(const std::string& automaticXml, const std::string& namedXml, bool semantic,
            const std::string& facesXml = R"(<style:font-face style:name="Mono" style:font-pitch="fixed"/>)"
                                          R"(<style:font-face style:name="Serif" style:font-pitch="variable"/>)"
                                          R"(<style:font-face style:name="Code" style:font-family-generic="modern"/>)")
        : automatic(fw::xml::parse("<a>" + automaticXml + "</a>")), faces(fw::xml::parse("<f>" + facesXml + "</f>")),
          named(fw::xml::parse("<n>" + namedXml + "</n>")) {
        resolver.emplace(children(automatic), children(faces), children(named), semantic);
    }
    // Points at the direct children of the root without copying them, so the result must not
    // outlive `doc`.
    static std::vector<const Node*> children(const fw::xml::Document& doc) {
        return {doc.root()->children.begin(), doc.root()->children.end()};
    }
};

// Letters come in the fixed order b, i, s, m, followed by the source: bold and italic from an
// automatic style give "bi/auto". A missing answer is "none", and a source other than Auto prints
// as "/named".
std::string flagsOf(const std::optional<TextFlags>& flags) {
    if (!flags) return "none";
    std::string out;
    if (flags->bold) out += "b";
    if (flags->italic) out += "i";
    if (flags->strike) out += "s";
    if (flags->monospace) out += "m";
    out += flags->source == StyleSource::Auto ? "/auto" : "/named";
    return out;
}

// `props` becomes the attributes of the single text-properties element. `more` goes inside the
// start tag right after the family, so it has to begin with a space.
std::string textStyle(const std::string& name, const std::string& props, const std::string& more = "") {
    return R"(<style:style style:name=")" + name + R"(" style:family="text")" + more + "><style:text-properties " +
           props + "/></style:style>";
}

TEST(StyleResolver, TextFlags) {
    // Loop A and Loop B name each other as parent and only Loop B is bold, so a lookup must follow
    // the chain to find the weight and must also stop when it comes round again.
    const std::string named = textStyle("Emphasis", R"(fo:font-style="italic")", R"( style:display-name="Emphasis")") +
                              textStyle("Strong", R"(fo:font-weight="bold" fo:color="#000000")") +
                              textStyle("Loop A", R"(fo:color="#000000")", R"( style:parent-style-name="Loop B")") +
                              textStyle("Loop B", R"(fo:font-weight="700")", R"( style:parent-style-name="Loop A")");
    // T3 sets the Asian and complex weights next to the plain one, T4 has no properties of its own
    // and only inherits, and T8 enters the parent loop from outside.
    const std::string automatic =
        textStyle("T1", R"(fo:font-weight="bold" fo:font-style="italic")") +
        textStyle("T2", R"(fo:font-weight="600")") +
        textStyle("T3", R"(fo:font-weight="bold" style:font-weight-asian="bold" style:font-weight-complex="bold")") +
        R"(<style:style style:name="T4" style:family="text" style:parent-style-name="Emphasis"/>)" +
        textStyle("T5", R"(style:font-name="Mono")") + textStyle("T6", R"(style:font-name="Serif")") +
        textStyle("T7", R"(style:text-line-through-style="solid" style:font-name="Code")") +
        textStyle("T8", R"(fo:color="#ff0000")", R"( style:parent-style-name="Loop A")");
    // Without `semantic`, a style that sets more than the flags is not answered: T3 has extra
    // weights and Strong has a colour, so both give "none". With it, the same styles answer their
    // flags, but as "/named" even where the style is automatic. T4 shows that inherited flags also
    // need `semantic`.
    struct Case {
        const char* name;
        bool semantic;
        const char* expected;
    } cases[] = {
        {"T1", false, "bi/auto"},    {"T2", false, "none"},     {"T2", true, "none"},  // 600 is below 700
        {"T3", false, "none"},       {"T3", true, "b/named"},   {"T4", false, "none"},
        {"T4", true, "i/named"},     {"T5", false, "m/auto"},   {"T6", true, "none"},
        {"T7", false, "sm/auto"},    {"Emphasis", false, "i/named"},
        {"Strong", false, "none"},   {"Strong", true, "b/named"},
        {"T8", true, "b/named"},     {"Loop A", true, "b/named"},  // the loop ends after both were read
        {"Missing", true, "none"},
    };
    for (const Case& c : cases) {
        // A new resolver for each case, because consumed() gathers names over the resolver's life
        // and an earlier case would otherwise decide a later check.
        Fixture fixture(automatic, named, c.semantic);
        EXPECT_EQ(flagsOf(fixture.resolver->textFlags(c.name)), c.expected) << c.name << " semantic " << c.semantic;
        bool consumed = fixture.resolver->consumed().count(c.name) > 0;
        // A name counts as consumed exactly when its flags were answered from an automatic style.
        // T3 with `semantic` does answer, but as "/named", so it must stay out of the set.
        EXPECT_EQ(consumed, std::string_view(c.expected).ends_with("/auto")) << c.name;
    }
}

TEST(StyleResolver, ListNumberingAndLevels) {
    std::string canonical = R"(<text:list-style style:name="LC">)";
    for (int level = 1; level <= 10; ++level) {
        char position[16];
        // %g drops trailing zeros, so the positions read 1.27cm, 1.905cm, 2.54cm and so on up to
        // 6.985cm for level 10. The text is used for both the tab stop and the left margin.
        std::snprintf(position, sizeof position, "%gcm", 1.27 + 0.635 * (level - 1));
        canonical += R"(<text:list-level-style-number text:level=")" + std::to_string(level) +
                     R"(" style:num-format="1" style:num-suffix="."><style:list-level-properties )"
                     R"(text:list-level-position-and-space-mode="label-alignment"><style:list-level-label-alignment )"
                     R"(text:label-followed-by="listtab" text:list-tab-stop-position=")" + position +
                     R"(" fo:text-indent="-0.635cm" fo:margin-left=")" + position +
                     R"("/></style:list-level-properties></text:list-level-style-number>)";
    }
    canonical += "</text:list-style>";
    const std::string automatic =
        canonical +
        R"(<text:list-style style:name="L1"><text:list-level-style-bullet text:level="1" text:bullet-char="•"/>)"
        R"(<text:list-level-style-number text:level="2" style:num-format="a"/></text:list-style>)"
        R"(<text:list-style style:name="Pic"><text:list-level-style-image text:level="1"/></text:list-style>)";
    const std::string named =
        R"(<text:list-style style:name="Pic"><text:list-level-style-number text:level="1" style:num-format="I"/></text:list-style>)"
        R"(<text:list-style style:name="Num"><text:list-level-style-number text:level="1"/></text:list-style>)";
    Fixture fixture(automatic, named, true);
    StyleResolver& resolver = *fixture.resolver;

    auto lc = resolver.listNumbering("LC");
    ASSERT_TRUE(lc);
    EXPECT_TRUE(lc->ordered);
    EXPECT_EQ(lc->source, StyleSource::Auto);
    EXPECT_TRUE(resolver.consumed().count("LC"));

    // The list as a whole answers by its first level, a bullet, although level 2 is numbered. Its
    // source is Kept, unlike the ten regular levels of LC, which give Auto.
    auto l1 = resolver.listNumbering("L1");
    ASSERT_TRUE(l1);
    EXPECT_FALSE(l1->ordered);
    EXPECT_EQ(l1->source, StyleSource::Kept);
    auto level2 = resolver.listLevel("L1", 2);
    ASSERT_TRUE(level2);
    EXPECT_TRUE(level2->ordered);
    EXPECT_EQ(level2->numFormat, "a");
    // L1 defines two levels only, and an undefined level is not filled in from the ones above it.
    EXPECT_FALSE(resolver.listLevel("L1", 3));

    // A picture bullet answers nothing; the named style of that name does.
    auto pic = resolver.listNumbering("Pic");
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->numFormat, "I");
    EXPECT_EQ(pic->source, StyleSource::Named);
    // Num has no style:num-format, and the answer falls back to "1".
    EXPECT_EQ(resolver.listNumbering("Num")->numFormat, "1");
    EXPECT_FALSE(resolver.listNumbering("None"));
}

TEST(StyleResolver, CellBordersAndTableAlign) {
    // C1 and C3 differ by the background colour, Tab and Wide by the width. The additional
    // property is enough to leave C3 and Wide without an answer, while the padding in C1 does no
    // harm.
    const std::string automatic =
        R"(<style:style style:name="C1" style:family="table-cell"><style:table-cell-properties fo:border="0.5pt solid #000000" fo:padding="0.1cm"/></style:style>)"
        R"(<style:style style:name="C2" style:family="table-cell"><style:table-cell-properties fo:border="none"/></style:style>)"
        R"(<style:style style:name="C3" style:family="table-cell"><style:table-cell-properties fo:border="0.5pt solid #000000" fo:background-color="#eeeeee"/></style:style>)"
        R"(<style:style style:name="Tab" style:family="table"><style:table-properties table:align="margins"/></style:style>)"
        R"(<style:style style:name="Wide" style:family="table"><style:table-properties table:align="margins" style:width="17cm"/></style:style>)";
    Fixture fixture(automatic, "", true);
    StyleResolver& resolver = *fixture.resolver;
    EXPECT_EQ(resolver.cellBorders("C1"), StyleSource::Auto);
    EXPECT_FALSE(resolver.cellBorders("C2"));
    EXPECT_FALSE(resolver.cellBorders("C3"));
    EXPECT_EQ(resolver.tableAlign("Tab"), StyleSource::Auto);
    EXPECT_FALSE(resolver.tableAlign("Wide"));
}

TEST(FormatTest, WeightPostureOrStrikeAnywhereInTheChain) {
    // What counts is that a weight is set, not its value: Normal fails with "normal", and Child
    // fails through its parent. A and B form a loop without any weight and pass, as does Orphan,
    // whose parent does not exist. A name that was never added fails.
    fw::xml::Document doc = fw::xml::parse(
        "<s>" + textStyle("T2", R"(fo:color="#ff0000")") + textStyle("Normal", R"(fo:font-weight="normal")") +
        textStyle("Child", R"(fo:color="#ff0000")", R"( style:parent-style-name="Normal")") +
        textStyle("A", R"(fo:color="#ff0000")", R"( style:parent-style-name="B")") +
        textStyle("B", R"(fo:color="#ff0000")", R"( style:parent-style-name="A")") +
        textStyle("Orphan", R"(fo:color="#ff0000")", R"( style:parent-style-name="Gone")") + "</s>");
    FormatTest test;
    for (const Node* style : doc.root()->children) test.add(*style);
    EXPECT_TRUE(test.passes("T2"));
    EXPECT_FALSE(test.passes("Normal"));
    EXPECT_FALSE(test.passes("Child"));
    EXPECT_TRUE(test.passes("A"));
    EXPECT_TRUE(test.passes("Orphan"));
    EXPECT_FALSE(test.passes("Unknown"));
}

TEST(OdfNames, LenientIntegers) {
    // Leading digits are enough, so "12px" reads as 12. A value without digits gives nothing, just
    // like a missing attribute, and one beyond the 64-bit range is held at INT64_MAX.
    fw::xml::Document doc = fw::xml::parse(R"(<e a="12px" b="-3" c="x" d="99999999999999999999999"/>)");
    const Node& e = *doc.root();
    EXPECT_EQ(intAttr(e, "a"), 12);
    EXPECT_EQ(intAttr(e, "b"), -3);
    EXPECT_FALSE(intAttr(e, "c"));
    EXPECT_FALSE(intAttr(e, "missing"));
    EXPECT_EQ(intAttr(e, "d"), INT64_MAX);
}

}  // namespace
}  // namespace qor::odf
