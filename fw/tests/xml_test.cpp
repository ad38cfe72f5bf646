#include "fw/xml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace xml = qor::fw::xml;
using qor::fw::XmlParseError;

// A compact, unambiguous picture of a tree: elements as name[attr=value,...](children),
// texts quoted. Recursive, so only for the shallow trees of these tests.
std::string shape(const xml::Node& node) {
    if (node.isText()) return "'" + std::string(node.value()) + "'";
    std::string out(node.name());
    if (!node.attrs().empty()) {
        out += '[';
        for (const auto& a : node.attrs()) out += std::string(a.name) + "=" + std::string(a.value) + ";";
        out += ']';
    }
    out += '(';
    for (const xml::Node* child : node.children) out += shape(*child) + ",";
    return out + ')';
}

std::string parsedShape(std::string_view text) { return shape(*xml::parse(text).root()); }

TEST(XmlParse, TreeShapes) {
    struct Case {
        const char* input;
        const char* shape;
    } cases[] = {
        {"<a/>", "a()"},
        // Names and attribute names are kept as written; attributes in source order.
        {R"(<w:p xmlns:w="urn:w" r:id='x'><w:t>hi</w:t></w:p>)", "w:p[xmlns:w=urn:w;r:id=x;](w:t('hi',),)"},
        // Prolog, comments, processing instructions and declarations are dropped.
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!DOCTYPE a>\n<!-- c --><a><?pi x?>t<!-- c -->u</a>", "a('t','u',)"},
        // CDATA is a node of its own, not decoded; white space between elements is kept.
        {"<a>x<![CDATA[<&amp;>]]>y <b/> </a>", "a('x','<&amp;>','y ',b(),' ',)"},
        // Text and CDATA outside the root are dropped.
        {"text<![CDATA[c]]><a/>tail<![CDATA[d]]>", "a()"},
        // A ">" in a quoted value does not end the tag; entity decoding in values; no normalisation.
        {"<a x=\"1>2\" y='&lt;&quot;\t\n'/>", "a[x=1>2;y=<\"\t\n;]()"},
        // An attribute without "=" has the empty value; a repeated one keeps its place and last value.
        {"<a b c = 'v' b='2' d/>", "a[b=2;c=v;d=;]()"},
        // End tag names are trimmed.
        {"<a><b></b  ></a\n>", "a(b(),)"},
        // Text entities, including a reference the parser must leave alone.
        {"<a>&amp;&#65;&#x41;&nbsp;</a>", "a('&AA&nbsp;',)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parsedShape(c.input), c.shape) << c.input;
        EXPECT_EQ(shape(*xml::parseInPlace(c.input).root()), c.shape) << c.input;
    }
}

TEST(XmlParse, ErrorsCarryCodeAndMessage) {
    struct Case {
        const char* input;
        const char* message;
    } cases[] = {
        {"<a><?pi </a>", "XML: unterminated processing instruction"},
        {"<a><!-- </a>", "XML: unterminated comment"},
        {"<a><![CDATA[ </a>", "XML: unterminated CDATA"},
        {"<!DOCTYPE a", "XML: unterminated declaration"},
        {"<!DOCTYPE a [ <!ENTITY x 'y'> <a/>", "XML: unterminated declaration"},
        {"<a></a", "XML: unterminated end tag"},
        {"<a></b>", "XML: mismatched end tag </b> (expected </a>)"},
        {"</a>", "XML: mismatched end tag </a> (expected </\xE2\x88\x85>)"},
        {"<a x='>'", "XML: unterminated start tag"},
        {"<a/><b/>", "XML: multiple root elements"},
        {"<a x=1/>", "XML: unquoted attribute \"x\""},
        {"<a \"x=\">", "XML: unterminated attribute \"\"x\""},
        {"<a><b>", "XML: unclosed element <b>"},
        {"  <!-- only a comment -->", "XML: no root element"},
        {"", "XML: no root element"},
    };
    for (const auto& c : cases) {
        try {
            xml::parse(c.input);
            ADD_FAILURE() << "no error for " << c.input;
        } catch (const XmlParseError& e) {
            EXPECT_EQ(e.code(), "xml/parse-error");
            EXPECT_STREQ(e.what(), c.message) << c.input;
        }
    }
}

TEST(XmlEntities, DecodeOnlyPredefinedAndValidNumericReferences) {
    struct Case {
        const char* input;
        const char* decoded;
    } cases[] = {
        {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
        {"&#65;&#x41;&#x1F600;", "AA\xF0\x9F\x98\x80"},
        {"&#X41;", "&#X41;"},                   // upper-case X is not a hexadecimal reference
        {"&nbsp;&Amp;", "&nbsp;&Amp;"},         // only the five names
        {"&#xD800;&#55296;", "&#xD800;&#55296;"},  // surrogates
        {"&#x110000;&#99999999999999999999;", "&#x110000;&#99999999999999999999;"},  // above U+10FFFF, no overflow
        {"&#;&#x;&amp &;&", "&#;&#x;&amp &;&"},  // incomplete references
        {"&&amp;;", "&&;"},
    };
    for (const auto& c : cases) EXPECT_EQ(xml::decodeEntities(c.input), c.decoded) << c.input;
    EXPECT_EQ(xml::decodeEntities("a&#0;b"), std::string("a\0b", 3));
}

// No entity beyond the five and numeric references is ever expanded, and a
// declared external entity is never fetched: both documents parse, with their
// references left as written.
// Every XML reader must take UTF-16; office files also come declared as
// ISO-8859-1 or windows-1252. All arrive in the tree as UTF-8.
TEST(XmlParse, EncodingsBecomeUtf8) {
    auto utf16 = [](std::u16string_view text, bool littleEndian, bool bom) {
        std::string out;
        if (bom) out += littleEndian ? "\xFF\xFE" : "\xFE\xFF";
        for (char16_t unit : text) {
            const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
            out += littleEndian ? std::string{low, high} : std::string{high, low};
        }
        return out;
    };
    const std::u16string sixteen = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a b=\"\u00FC\">\u20AC\U0001F600</a>";
    struct Case {
        const char* label;
        std::string bytes;
        const char* shape;
    };
    const Case cases[] = {
        {"UTF-16LE with BOM", utf16(sixteen, true, true), "a[b=\xC3\xBC;]('\xE2\x82\xAC\xF0\x9F\x98\x80',)"},
        {"UTF-16BE with BOM", utf16(sixteen, false, true), "a[b=\xC3\xBC;]('\xE2\x82\xAC\xF0\x9F\x98\x80',)"},
        {"UTF-16LE without BOM", utf16(sixteen, true, false), "a[b=\xC3\xBC;]('\xE2\x82\xAC\xF0\x9F\x98\x80',)"},
        {"ISO-8859-1", "<?xml version='1.0' encoding='ISO-8859-1'?><a>gr\xFC\x80</a>", "a('gr\xC3\xBC\xC2\x80',)"},
        {"windows-1252", "<?xml version=\"1.0\" encoding=\"Windows-1252\"?><a>\x80\x93\xFC</a>",
         "a('\xE2\x82\xAC\xE2\x80\x9C\xC3\xBC',)"},
        {"ill-formed UTF-8", "<a>x\xFFy</a>", "a('x\xEF\xBF\xBDy',)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parsedShape(c.bytes), c.shape) << c.label;
        EXPECT_EQ(shape(*xml::parseInPlace(c.bytes).root()), c.shape) << c.label;
    }
    const std::pair<std::string, const char*> refused[] = {
        {"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a/>", "XML: unsupported encoding 'shift_jis'"},
        {utf16(u"<a/>", true, true) + "x", "XML: malformed UTF-16"},
        {utf16(u"<a>\xD800</a>", true, true), "XML: malformed UTF-16"},
    };
    for (const auto& [bytes, message] : refused) {
        try {
            xml::parse(bytes);
            ADD_FAILURE() << "no error for " << message;
        } catch (const XmlParseError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

// Readers name elements as they expect them ("w:body"); documents may bind
// the namespace to any prefix, or make it the default one.
TEST(XmlParse, ExpectedPrefixesWhateverTheDocumentChose) {
    const xml::CanonicalPrefix table[] = {{"urn:word", "w"}, {"urn:types", ""}};
    struct Case {
        const char* text;
        const char* shape;
    };
    const Case cases[] = {
        {R"(<ns0:document xmlns:ns0="urn:word"><ns0:body ns0:val="x" plain="y"/></ns0:document>)",
         "w:document[xmlns:ns0=urn:word;](w:body[w:val=x;plain=y;](),)"},
        {R"(<document xmlns="urn:word"><body/></document>)", "w:document[xmlns=urn:word;](w:body(),)"},
        {R"(<w:a xmlns:w="urn:word"><x:b xmlns:x="urn:word"><x:c/></x:b><x:d/></w:a>)",
         "w:a[xmlns:w=urn:word;](w:b[xmlns:x=urn:word;](w:c(),),x:d(),)"},
        {R"(<w:a xmlns:w="urn:word" xmlns:o="urn:other"><o:b/></w:a>)", "w:a[xmlns:w=urn:word;xmlns:o=urn:other;](o:b(),)"},
        {R"(<ct:Types xmlns:ct="urn:types"><ct:Default/></ct:Types>)", "Types[xmlns:ct=urn:types;](Default(),)"},
    };
    for (const Case& c : cases) EXPECT_EQ(shape(*xml::parse(c.text, {}, table).root()), c.shape) << c.text;
    // Without a table, names stay as written.
    EXPECT_EQ(parsedShape(cases[0].text), "ns0:document[xmlns:ns0=urn:word;](ns0:body[ns0:val=x;plain=y;](),)");
    EXPECT_THROW(xml::parse(R"(<ns0:a xmlns:ns0="urn:word"></w:a>)", {}, table), XmlParseError);
}

TEST(XmlParse, DeclaredEntitiesAreNeverExpanded) {
    const char* laughs = R"(<?xml version="1.0"?>
<!DOCTYPE lolz [
 <!ENTITY lol "lol">
 <!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">
 <!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">
]>
<lolz>&lol3;</lolz>)";
    EXPECT_EQ(parsedShape(laughs), "lolz('&lol3;',)");

    const char* external = R"(<!DOCTYPE r [<!ENTITY xxe SYSTEM "file:///etc/passwd">]><r a="&xxe;">&xxe;</r>)";
    EXPECT_EQ(parsedShape(external), "r[a=&xxe;;]('&xxe;',)");
}

TEST(XmlSerialize, WritesCompactEscapedMarkup) {
    auto doc = xml::parse(R"(<a q="&quot;'&#9;&lt;&gt;&amp;"><b/>x &lt; &gt; &amp; " '<c></c></a>)");
    EXPECT_EQ(xml::serializeNode(*doc.root()),
              "<a q=\"&quot;'\t&lt;&gt;&amp;\"><b/>x &lt; &gt; &amp; \" '<c/></a>");
    EXPECT_EQ(xml::serialize(*doc.root()).substr(0, 57),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n");
    EXPECT_EQ(xml::encodeText("a<b>&\"'"), "a&lt;b&gt;&amp;\"'");
    EXPECT_EQ(xml::encodeAttr("a<b>&\"'"), "a&lt;b&gt;&amp;&quot;'");

    // An element whose only child is an empty text keeps its end tag; reading it
    // back drops the empty text, and adjacent texts come back as one.
    xml::Document built;
    built.setRoot(built.el("r", {}, {built.el("e", {}, {built.text("")}), built.text("1"), built.text("2")}));
    const std::string written = xml::serialize(*built.root());
    EXPECT_EQ(written.substr(57), "<r><e></e>12</r>");
    EXPECT_EQ(parsedShape(written), "r(e(),'12',)");
}

TEST(XmlTree, AccessAndInPlaceEditing) {
    auto doc = xml::parse("<r><a i='1'>x<b>y</b></a>z<a i='2'/><c/></r>");
    xml::Node& root = *doc.root();
    ASSERT_NE(xml::findChild(root, "a"), nullptr);
    EXPECT_EQ(xml::findChild(root, "a")->attr("i"), "1");
    EXPECT_EQ(xml::findChild(root, "b"), nullptr);  // direct children only
    EXPECT_EQ(xml::findAll(root, "a").size(), 2u);
    EXPECT_EQ(xml::textContent(root), "xyz");
    EXPECT_EQ(xml::textContent(nullptr), "");
    EXPECT_EQ(xml::textContent(*root.children[1]), "z");

    // Values set from temporaries are copied into the document.
    xml::Node* c = xml::findChild(root, "c");
    c->setName(std::string("renamed"));
    c->setAttr(std::string("k"), std::string("v&\""));
    c->children.push_back(doc.text(std::string("t<")));
    xml::Node* second = xml::findAll(root, "a")[1];
    second->setAttr("i", "3");
    EXPECT_TRUE(second->removeAttr("i"));
    EXPECT_FALSE(second->removeAttr("i"));
    root.children.erase(root.children.begin());
    EXPECT_EQ(xml::serializeNode(root), R"(<r>z<a/><renamed k="v&amp;&quot;">t&lt;</renamed></r>)");
}

// Parsed lists are stored at their exact size; edits must grow them without
// losing or reordering what they held.
TEST(XmlTree, ParsedListsGrowAndShrinkInPlace) {
    auto doc = xml::parse("<r p='1' q='2'><a/><b/></r>");
    xml::Node& root = *doc.root();
    for (int i = 0; i < 40; ++i) root.children.push_back(doc.el("n" + std::to_string(i)));
    root.children.erase(root.children.begin() + 1, root.children.begin() + 40);  // b and n0..n37
    root.children.insert(root.children.begin(), doc.text("t"));
    ASSERT_EQ(root.children.size(), 4u);
    root.setAttr("s", "3");
    root.setAttr("q", "4");
    EXPECT_TRUE(root.removeAttr("p"));
    EXPECT_EQ(xml::serializeNode(root), R"(<r q="4" s="3">t<a/><n38/><n39/></r>)");

    std::vector<xml::Node*> reversed(root.children.rbegin(), root.children.rend());
    root.children.assign(reversed.begin(), reversed.end());
    EXPECT_EQ(xml::serializeNode(root), R"(<r q="4" s="3"><n39/><n38/><a/>t</r>)");
    root.children.clear();
    EXPECT_EQ(xml::serializeNode(root), R"(<r q="4" s="3"/>)");
}

// Tags with many attributes take the hashed path; duplicates still resolve to
// the first place and the last value.
TEST(XmlParse, ManyAttributesKeepOrderAndLastValue) {
    std::string tag = "<a";
    for (int i = 0; i < 100; ++i) tag += " n" + std::to_string(i) + "='" + std::to_string(i) + "'";
    tag += " n3='last' n50='again'/>";
    auto doc = xml::parse(tag);
    const auto& attrs = doc.root()->attrs();
    ASSERT_EQ(attrs.size(), 100u);
    EXPECT_EQ(attrs[3].value, "last");
    EXPECT_EQ(attrs[50].value, "again");
    EXPECT_EQ(attrs[99].name, "n99");
}

TEST(XmlParse, NodeLimitFailsCleanly) {
    EXPECT_NO_THROW(xml::parse("<a><b/>t</a>", {.maxNodes = 3}));
    EXPECT_THROW(xml::parse("<a><b/>t<c/></a>", {.maxNodes = 3}), XmlParseError);
}

// Every walk keeps its stack on the heap: a million nested elements parse,
// serialize, give their text and are released without deep recursion.
TEST(XmlParse, MillionDeepNestingIsSafe) {
    constexpr std::size_t depth = 1'000'000;
    std::string text;
    text.reserve(depth * 7 + 1);
    for (std::size_t i = 0; i < depth; ++i) text += "<e>";
    text += 'x';
    for (std::size_t i = 0; i < depth; ++i) text += "</e>";

    auto doc = xml::parse(text);
    EXPECT_EQ(xml::textContent(*doc.root()), "x");
    EXPECT_EQ(xml::serializeNode(*doc.root()), text);

    std::string unclosed(text, 0, depth * 3);
    EXPECT_THROW(xml::parse(unclosed), XmlParseError);
}

// Children of the streamed parent reach the sink whole, decoded and in order,
// and never the tree; an element of that name elsewhere keeps its children;
// a fault after some children were handed over still throws.
TEST(XmlParse, StreamsChildrenOfOneElement) {
    std::vector<std::string> seen;
    xml::StreamedChildren streamed{"b", 1, [&](xml::Document& doc, std::span<xml::Node* const> ancestors, xml::Node& child) {
        std::string path;
        for (const xml::Node* open : ancestors) path += std::string(open->name()) + "/";
        xml::Node* extra = doc.el("made-here");  // lives as briefly as the child
        child.children.push_back(extra);
        seen.push_back(path + shape(child));
    }};
    std::string text = R"(<a><b x="1">t<c k="&amp;">one<d/></c><e/> <b><f/></b></b><g><b><h/></b></g><b><i/></b></a>)";
    xml::Document doc = xml::parseStreaming(text, streamed);
    EXPECT_EQ(shape(*doc.root()), "a(b[x=1;]('t',' ',),g(b(h(),),),b(),)");
    EXPECT_EQ(seen, (std::vector<std::string>{"a/b/c[k=&;]('one',d(),made-here(),)", "a/b/e(made-here(),)",
                                              "a/b/b(f(),made-here(),)", "a/b/i(made-here(),)"}));

    seen.clear();
    EXPECT_THROW(xml::parseStreaming("<a><b><c/><d></b></a>", streamed), XmlParseError);
    EXPECT_EQ(seen.size(), 1u);
}

// Pieces of any size give the tree and the streamed children of the whole
// text: constructs cut anywhere (a byte-order mark, a tag, an entity, a
// comment, CDATA), streamed children read again when the window ends inside
// them, names renamed to the listed prefixes. Faults still throw at the end.
TEST(XmlParse, PiecesParseAsTheWholeText) {
    std::vector<std::string> seen;
    xml::StreamedChildren streamed{"t:b", 1, [&](xml::Document&, std::span<xml::Node* const>, xml::Node& child) {
        seen.push_back(shape(child));
    }};
    const xml::CanonicalPrefix prefixes[] = {{"urn:t", "t"}};
    const std::string text =
        "\xEF\xBB\xBF<?xml version=\"1.0\"?><!-- a > b --><a xmlns:n=\"urn:t\"><n:b k='x&gt;y'>t<c n:k=\"&amp;\">one"
        "<![CDATA[<raw>]]><d/></c><e xmlns:m=\"urn:t\"><m:f/></e> <n:b><f>&#x263A;</f></n:b></n:b> tail</a>\n";
    const std::string whole = shape(*xml::parseStreaming(text, streamed, {}, prefixes).root());
    const std::vector<std::string> wholeSeen = std::exchange(seen, {});
    for (std::size_t size = 1; size <= text.size(); ++size) {
        xml::PieceParser parser(streamed, {}, prefixes);
        for (std::size_t at = 0; at < text.size(); at += size) parser.push(std::string_view(text).substr(at, size));
        EXPECT_EQ(shape(*parser.finish().root()), whole) << size;
        EXPECT_EQ(std::exchange(seen, {}), wholeSeen) << size;
    }
    for (const char* broken : {"<a><t:b><c></t:b></a>", "<a><t:b>", "<a", "<a x='1>", "<a><!-- x"}) {
        xml::PieceParser parser(streamed);
        EXPECT_THROW(
            {
                parser.push(broken);
                parser.finish();
            },
            XmlParseError)
            << broken;
    }
}

}  // namespace
