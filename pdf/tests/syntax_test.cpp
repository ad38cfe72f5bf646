/*
 * Checks the reading of PDF syntax from the bottom up: tokens from the Lexer, then objects, then
 * numbered objects with streams, and the file header. Inputs are short byte strings, and errors
 * are caught by failure, which gives back a code and a message to compare. The parser's limits are
 * state shared between calls, so the test that changes them also has to put them back.
 */
#include <gtest/gtest.h>

#include "pdf/lexer.h"
#include "pdf/parser.h"
#include "pdf/tests/pdf_test_util.h"

namespace qor::pdf {
namespace {

using testing::bytesOf;
using testing::failure;

Object parse(std::string_view text) {
    auto bytes = bytesOf(text);
    // The buffer ends with this function while callers go on to read names and strings, so the
    // returned object has to hold its own data.
    return parseFromBytes(bytes);
}

TEST(PdfLexer, StringsNamesAndNumbers) {
    struct Case {
        const char* input;
        TokenKind kind;
        std::string value;
    };
    // An octal escape takes three digits at most, so \0053 is byte 5 followed by "3". An unknown
    // escape loses just its backslash. A CR LF in a string becomes one LF, and after a backslash
    // it vanishes. A hex string with an odd digit is filled up with 0, so <4> is 0x40.
    const Case cases[] = {
        {"(a\\)b(c)d)", TokenKind::String, "a)b(c)d"},
        {"(\\101)", TokenKind::String, "A"},
        {"(\\q)", TokenKind::String, "q"},
        {"(\\0053)", TokenKind::String, "\0053"},
        {"(a\r\nb)", TokenKind::String, "a\nb"},
        {"(a\\\r\nb)", TokenKind::String, "ab"},
        {"(\\n\\t)", TokenKind::String, "\n\t"},
        {"<4>", TokenKind::Hex, "\x40"},
        {"<41 42>", TokenKind::Hex, "AB"},
        {"/A#20B", TokenKind::Name, "A B"},
        {"/", TokenKind::Name, ""},
    };
    for (const Case& c : cases) {
        auto bytes = bytesOf(c.input);
        Lexer lexer(bytes);
        auto token = lexer.next();
        ASSERT_TRUE(token) << c.input;
        EXPECT_EQ(token->kind, c.kind) << c.input;
        EXPECT_EQ(token->value, c.value) << c.input;
    }
    // An ordinary comment is skipped up to the line end, but %%EOF is a token of its own. "4." is
    // real even without digits after the point.
    auto numbers = bytesOf("12 -3 +4 1.5 -.5 4. %comment\n%%EOF true");
    Lexer lexer(numbers);
    EXPECT_EQ(lexer.next()->integer, 12);
    EXPECT_EQ(lexer.next()->integer, -3);
    EXPECT_EQ(lexer.next()->integer, 4);
    EXPECT_DOUBLE_EQ(lexer.next()->real, 1.5);
    EXPECT_DOUBLE_EQ(lexer.next()->real, -0.5);
    EXPECT_EQ(lexer.next()->kind, TokenKind::Real);
    EXPECT_EQ(lexer.next()->kind, TokenKind::EofMarker);
    EXPECT_TRUE(lexer.next()->isKeyword("true"));
    // At the end of the input next gives an empty result, not an error.
    EXPECT_FALSE(lexer.next());
}

TEST(PdfLexer, Errors) {
    struct Case {
        const char* input;
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"/A#2", "pdf/tokenizer/bad-name-escape", "truncated #xx escape in name"},
        {"/A#zz", "pdf/tokenizer/bad-name-escape", "invalid hex digits in name escape"},
        {">", "pdf/tokenizer/unexpected-rangle", "lone > outside hex string"},
        {"<4G>", "pdf/tokenizer/bad-hex", "non-hex byte in hex string"},
        {"(abc", "pdf/tokenizer/unterminated-string", "literal string was not closed"},
        {"(abc\\", "pdf/tokenizer/bad-string", "trailing backslash in literal string"},
        {"-", "pdf/tokenizer/bad-number", "empty number token"},
        {"-.", "pdf/tokenizer/bad-number", "cannot parse number"},
        {"{", "pdf/tokenizer/empty-keyword", "empty keyword"},
    };
    for (const Case& c : cases) {
        auto bytes = bytesOf(c.input);
        auto [code, message] = failure([&] { Lexer(bytes).next(); });
        EXPECT_EQ(code, c.code) << c.input;
        EXPECT_EQ(message, c.message) << c.input;
    }
    auto bytes = bytesOf("x");
    Lexer lexer(bytes);
    // The input is one byte long, so offset 2 lies past its end.
    EXPECT_EQ(failure([&] { lexer.seek(2); }).first, "pdf/tokenizer/bad-seek");
}

TEST(PdfParser, ObjectsAndReferences) {
    Object array = parse("[1 0 R 2 3 /N (s) <<>> null true 4.5]");
    ASSERT_TRUE(array.isArray());
    const Array& items = array.asArray();
    // The three tokens of 1 0 R make one item, which leaves nine.
    ASSERT_EQ(items.size(), 9u);
    EXPECT_EQ(items[0].asRef(), (Ref{1, 0}));
    EXPECT_EQ(items[1].asInt(), 2);
    EXPECT_EQ(items[2].asInt(), 3);
    EXPECT_TRUE(items[3].isName("N"));
    EXPECT_EQ(items[4].asString().bytes, "s");
    EXPECT_TRUE(items[5].isDict());
    EXPECT_TRUE(items[6].isNull());
    EXPECT_TRUE(items[7].asBool());
    EXPECT_DOUBLE_EQ(items[8].asNumber(), 4.5);

    Object dict = parse("<< /A 1 /B << /C [ /D ] >> /A 2 >>");
    EXPECT_EQ(dict.get("A").asInt(), 2);  // a repeated key keeps its last value
    EXPECT_EQ(dict.asDict().size(), 2u);
    EXPECT_TRUE(dict.get("B").get("C").asArray()[0].isName("D"));

    // Repeats keep the first place and the last value, in small and large dictionaries alike.
    for (int extra : {0, 20}) {
        std::string text = "<< /A 1 /B 2 /A 3 /C 4 /A 5 /B 6";
        for (int i = 0; i < extra; ++i) text += " /K" + std::to_string(i) + " " + std::to_string(i);
        Object repeated = parse(text + " >>");
        const auto& entries = repeated.asDict().entries();
        ASSERT_EQ(entries.size(), 3u + extra) << extra;
        EXPECT_EQ(entries[0].first + "=" + std::to_string(entries[0].second.asInt()), "A=5");
        EXPECT_EQ(entries[1].first + "=" + std::to_string(entries[1].second.asInt()), "B=6");
        EXPECT_EQ(entries[2].first, "C");
    }
}

// Integers followed by integers are references only when an R comes next,
// whatever stands between them.
TEST(PdfParser, IntegersOrReferences) {
    auto items = [](std::string_view text) {
        std::string out;
        Object array = parse(text);
        for (const Object& item : array.asArray()) {
            if (!out.empty()) out += ' ';
            if (item.isRef()) out += std::to_string(item.asRef().num) + "." + std::to_string(item.asRef().gen) + "R";
            else if (item.isInt()) out += std::to_string(item.asInt());
            else out += "real";
        }
        return out;
    };
    // Two integers need an R right after them: in "1 2 3 R" the 1 stays a number and 2 3 R is the
    // reference. Signs are allowed, and R may touch the digits before it. An integer of twenty
    // nines does not fit 64 bits and is read as a real.
    const std::pair<const char*, const char*> cases[] = {
        {"[1 2 3]", "1 2 3"},
        {"[1 2 R 3 4]", "1.2R 3 4"},
        {"[1 2 3 R]", "1 2.3R"},
        {"[1 +2 R -3 -4 R]", "1.2R -3.-4R"},
        {"[1 0R 2\n\t0\nR]", "1.0R 2.0R"},
        {"[1 % a comment\n 0 % another\n R 5]", "1.0R 5"},
        {"[1 2.5 3 .5]", "1 real 3 real"},
        {"[1 2. 3]", "1 real 3"},
        {"[1 99999999999999999999 0]", "1 real 0"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(items(text), expected) << text;
    EXPECT_EQ(parse("7 0 R").asRef(), (Ref{7, 0}));
    // Without an R the first integer is the result, and the rest of the input is not an error.
    EXPECT_EQ(parse("7 0").asInt(), 7);
}

TEST(PdfParser, Errors) {
    struct Case {
        std::string input;
        const char* code;
        const char* message;
    };
    // "<< /A 1" ends where a key or the close is due, "<< /A" where a value is due, hence the
    // different codes. A million open brackets must end in an error from the depth limit, not in a
    // full stack.
    const Case cases[] = {
        {"foo", "pdf/parser/unexpected-keyword", "unexpected keyword \"foo\""},
        {"[1 2", "pdf/parser/unterminated-array", "array not closed"},
        {"<< /A 1", "pdf/parser/unterminated-dict", "dict not closed"},
        {"<< 1 2 >>", "pdf/parser/dict-key-not-name", "expected /Name as dict key"},
        {"<< /A", "pdf/parser/eof", "unexpected end of input"},
        {"]", "pdf/parser/unbalanced", "unexpected close_arr"},
        {"%%EOF", "pdf/parser/unexpected-token", "unexpected token of kind \"eof_marker\""},
        {"", "pdf/parser/eof", "unexpected end of input"},
        {std::string(1'000'000, '['), "pdf/parser/depth-exceeded", "parser depth limit exceeded"},
    };
    for (const Case& c : cases) {
        auto [code, message] = failure([&] { parse(c.input); });
        EXPECT_EQ(code, c.code) << c.input.substr(0, 20);
        EXPECT_EQ(message, c.message) << c.input.substr(0, 20);
    }
}

TEST(PdfParser, ArrayLengthLimit) {
    ParserLimits saved = parserLimits();
    // A limit that is not valid is ignored without spoiling the others: maxDepth stays as it was
    // while maxArrayLen becomes 3, which allows three items and refuses four.
    setParserLimits(fw::Json::Object{{"maxArrayLen", 3}, {"maxDepth", -1}});
    EXPECT_EQ(parserLimits().maxDepth, saved.maxDepth);  // ignored
    EXPECT_EQ(failure([] { parse("[1 2 3 4]"); }).first, "pdf/parser/array-too-long");
    EXPECT_TRUE(parse("[1 2 3]").isArray());
    // The limits outlast this test, and later ones in the same process would fail on longer
    // arrays. The checks above are EXPECT, so a failed one still gets here.
    setParserLimits(fw::Json::Object{{"maxArrayLen", static_cast<std::int64_t>(saved.maxArrayLen)}});
}

TEST(PdfParser, IndirectObjectsAndStreams) {
    auto plain = bytesOf("7 0 obj\n<< /Length 5 >>\nstream\r\nhello\nendstream\nendobj");
    IndirectObject object = parseIndirectFromBytes(plain, 0);
    EXPECT_EQ(object.num, 7);
    ASSERT_TRUE(object.value.isStream());
    EXPECT_EQ(testing::textOf({object.value.asStream().raw.begin(), object.value.asStream().raw.end()}), "hello");

    // An unresolvable indirect /Length falls back to the search for endstream.
    auto indirect = bytesOf("1 0 obj << /Length 9 0 R >> stream\nabc\r\nendstream endobj");
    // The resolver gives null for the length. The search finds "abc" and leaves out the CR LF
    // before endstream, so the size is 3, the same as with the resolved length below.
    auto found = parseIndirectFromBytes(indirect, 0, [](const Ref&) { return Object(); });
    EXPECT_EQ(found.value.asStream().raw.size(), 3u);
    auto resolved = parseIndirectFromBytes(indirect, 0, [](const Ref&) { return Object::integer(3); });
    EXPECT_EQ(resolved.value.asStream().raw.size(), 3u);

    struct Case {
        const char* input;
        const char* code;
    };
    // A wrong direct /Length is an error, with no search to mend it: after 2 bytes of "abc" comes
    // "c" where endstream is due.
    const Case cases[] = {
        {"1 0 obj << /Length 2 >> stream\nabc\nendstream endobj", "pdf/parser/stream/expected-endstream"},
        {"1 0 obj << /Length 99 >> stream\nabc", "pdf/parser/stream/no-endstream"},
        {"x 0 obj 1 endobj", "pdf/parser/indirect-bad-num"},
        {"1 x obj 1 endobj", "pdf/parser/indirect-bad-gen"},
        {"1 0 foo 1 endobj", "pdf/parser/indirect-missing-obj"},
        {"1 0 obj 1 2", "pdf/parser/indirect-missing-endobj"},
    };
    for (const Case& c : cases) {
        auto bytes = bytesOf(c.input);
        EXPECT_EQ(failure([&] { parseIndirectFromBytes(bytes, 0); }).first, c.code) << c.input;
    }
}

TEST(PdfParser, Header) {
    auto good = bytesOf("junk%PDF-1.7\r\n%\xE2\xE3\xCF\xD3\n");
    Header header = readHeader(good);
    EXPECT_EQ(header.version, "1.7");
    // The end counts from the start of the input: 4 bytes of junk, 8 of %PDF-1.7 and 2 of line end
    // make 14.
    EXPECT_EQ(header.end, 14u);
    auto shortInput = bytesOf("%PDF-1");
    EXPECT_EQ(failure([&] { readHeader(shortInput); }).first, "pdf/document/short");
    // Junk before the header is accepted, but not 2000 bytes of it.
    auto none = bytesOf(std::string(2000, ' ') + "%PDF-1.4\n");
    EXPECT_EQ(failure([&] { readHeader(none); }).first, "pdf/document/bad-header");
}

}  // namespace
}  // namespace qor::pdf
