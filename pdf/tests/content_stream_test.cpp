/*
 * Checks the operator table and the content-stream parser: how operands attach to operators, what
 * strict and tolerant parsing do with bad input, where inline image data ends, and the bound on
 * operands. Most tests go through parse, which keeps the input bytes alive, and compare the
 * operator names joined by ops; failing cases go through failure, which yields the error's code
 * and message. The last test drives a ContentParser directly, one operation at a time.
 */
#include <gtest/gtest.h>

#include "pdf/content_ops.h"
#include "pdf/content_stream.h"
#include "pdf/tests/pdf_test_util.h"

namespace qor::pdf {
namespace {

using testing::bytesOf;
using testing::failure;

std::vector<Operation> parse(const std::string& text, const ContentParseOptions& options = {}) {
    // When the outer vector grows it moves the inner ones, whose buffers stay where they are, so
    // operations from earlier calls remain valid too.
    static std::vector<std::vector<std::uint8_t>> keep;  // the operations view their bytes
    keep.push_back(bytesOf(text));
    return parseContentStream(keep.back(), options);
}

// A space follows each name, the last one included, so expected strings end in a space.
std::string ops(const std::vector<Operation>& operations) {
    std::string out;
    for (const Operation& operation : operations) out += std::string(operation.op) + " ";
    return out;
}

TEST(PdfContentOps, TableLooksUpEveryOperatorAndNothingElse) {
    EXPECT_EQ(contentOps().size(), 73u);
    // Comparing addresses shows that the lookup finds the table's own entry, and that no operator
    // is listed twice.
    for (const OpInfo& info : contentOps()) EXPECT_EQ(lookupOp(info.op), &info) << info.op;
    const OpInfo* tj = lookupOp("TJ");
    ASSERT_TRUE(tj);
    EXPECT_EQ(categoryName(tj->category), "text");
    EXPECT_EQ(tj->arity, 1);
    EXPECT_EQ(lookupOp("scn")->arity, kVariableArity);
    EXPECT_EQ(categoryName(lookupOp("\"")->category), "text");
    for (const char* unknown : {"", "Tx", "BTX", "true", "R"}) EXPECT_FALSE(isOp(unknown)) << unknown;
}

TEST(PdfContentStream, OperandsGoToTheOperatorAfterThem) {
    auto operations = parse("q 1 0 0 1 72 700 cm BT /F1 12 Tf [(Hel) -20 (lo)] TJ ET Q % comment\n 1 true null");
    // Operands left over at the end of the stream are kept under a made-up operator, __trailing__,
    // instead of being lost.
    EXPECT_EQ(ops(operations), "q cm BT Tf TJ ET Q __trailing__ ");
    ASSERT_EQ(operations[1].args.size(), 6u);
    EXPECT_EQ(operations[1].args[5].asNumber(), 700);
    EXPECT_TRUE(operations[3].args[0].isName("F1"));
    EXPECT_EQ(operations[4].args[0].asArray().size(), 3u);
    EXPECT_EQ(operations.back().args.size(), 3u);
    EXPECT_TRUE(operations.back().args[2].isNull());
}

TEST(PdfContentStream, UnknownOperatorsFailOutsideCompatibilitySections) {
    EXPECT_EQ(ops(parse("BX 1 2 zz EX q")), "BX zz EX q ");
    EXPECT_TRUE(parse("BX BX zz EX yy EX")[2].compat);
    // Sections nest: the first EX closes the inner BX only, so yy at index 4 is still inside the
    // outer one.
    EXPECT_TRUE(parse("BX BX zz EX yy EX")[4].compat);

    auto [code, message] = failure([] { parse("q zz Q"); });
    EXPECT_EQ(code, "pdf/content/unknown-op");
    EXPECT_EQ(message, "unknown content-stream operator \"zz\"");
    EXPECT_EQ(failure([] { parse("BX EX zz"); }).first, "pdf/content/unknown-op");

    std::vector<ContentIssue> issues;
    auto kept = parse("q zz Q", {.tolerant = true, .issues = &issues});
    EXPECT_EQ(ops(kept), "q zz Q ");
    EXPECT_TRUE(kept[1].unknown);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].message, "unknown content-stream operator \"zz\" kept");
    // An unknown operator is reported but kept, so nothing counts as lost, unlike the bad token in
    // the next test.
    EXPECT_FALSE(issues[0].lost);
}

TEST(PdfContentStream, TolerantModeEndsAtTheFirstBadToken) {
    std::vector<ContentIssue> issues;
    auto operations = parse("q 1 0 0 1 0 0 cm (unclosed Tj Q", {.tolerant = true, .issues = &issues});
    EXPECT_EQ(ops(operations), "q cm ");
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].code, "pdf/tokenizer/unterminated-string");
    EXPECT_TRUE(issues[0].lost);
    // The offset is that of the opening parenthesis, where the bad token starts, not the end of
    // input where the fault shows.
    EXPECT_EQ(issues[0].offset, 17u);
    EXPECT_EQ(failure([] { parse("q [1 2 Q"); }).first, "pdf/parser/unexpected-keyword");
}

TEST(PdfContentStream, InlineImages) {
    struct Case {
        const char* text;
        const char* data;  // nullptr: fails
        const char* issue;
    };
    // In the first case the 5 bytes of "ab\nEI" match /L, so the EI among them is data. With /L 99
    // the length runs past the input, so the data is found by searching for EI and an issue is
    // noted.
    const Case cases[] = {
        {"BI /W 2 /H 1 /L 5 ID ab\nEI\nEI Q", "ab\nEI", nullptr},  // the length reaches an EI
        {"BI /W 2 /H 1 ID abEI x EI Q", "abEI x", nullptr},         // EI must stand alone
        {"BI /W 2 ID \nabc EI", "\nabc", nullptr},                   // one white space byte is skipped
        {"BI /W 2 /L 99 ID abc EI Q", "abc", "pdf/content/inline-image/bad-length"},
        {"BI /W 2 ID EI", "", nullptr},
        {"BI /W 2 ID abc", nullptr, nullptr},
        {"BI /W 2 abc ID x EI", nullptr, nullptr},
        {"BI /W", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<ContentIssue> issues;
        if (!c.data) {
            EXPECT_TRUE(failure([&] { parse(c.text); }).first.starts_with("pdf/content/inline-image/"));
            continue;
        }
        auto operations = parse(std::string("1 2 ") + c.text, {.issues = &issues});
        // The operands 1 and 2 put before BI do not reach it: its one argument is the image
        // dictionary.
        ASSERT_FALSE(operations.empty());
        EXPECT_EQ(operations[0].op, "BI");
        ASSERT_EQ(operations[0].args.size(), 1u);
        EXPECT_EQ(operations[0].args[0].get("W").asInt(), 2);
        EXPECT_EQ(std::string(operations[0].data.begin(), operations[0].data.end()), c.data);
        EXPECT_EQ(issues.empty() ? "" : issues[0].code, c.issue ? c.issue : "");
    }
    EXPECT_EQ(failure([] { parse("BI /W 2 ID abc"); }).first, "pdf/content/inline-image/no-EI");
    EXPECT_EQ(failure([] { parse("BI 7 ID x EI"); }).second, "inline image dict keys must be names");
    EXPECT_EQ(failure([] { parse("BI /W 2"); }).second, "inline image missing ID marker");
}

TEST(PdfContentStream, OperandsAreBoundedPerOperator) {
    std::string many;
    // The loop includes kMaxOperands itself and so writes one operand too many; substr(2) below
    // cuts one "1 " off to land exactly on the limit.
    for (std::size_t i = 0; i <= kMaxOperands; ++i) many += "1 ";
    EXPECT_EQ(failure([&] { parse(many + "Tj"); }).first, "pdf/content/too-many-operands");
    EXPECT_EQ(parse(many.substr(2) + "Tj")[0].args.size(), kMaxOperands);
}

TEST(PdfContentStream, ParsesOneOperationAtATime) {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "1 0 0 1 0 0 cm ";
    auto bytes = bytesOf(text + "zz");
    ContentParser parser(bytes);
    std::size_t seen = 0;
    const Operation* last = nullptr;
    // The failure comes from the call of next that meets zz, after the 1000 good operations were
    // returned. A parser that read everything first would leave seen at 0.
    EXPECT_EQ(failure([&] {
                  while ((last = parser.next())) ++seen;
              }).first,
              "pdf/content/unknown-op");
    EXPECT_EQ(seen, 1000u);  // every operation before the bad one was handed out
    // The same fault comes back here as a message instead of an exception, and a stream that
    // parses gives no value.
    EXPECT_EQ(contentParseFailure(bytes).value_or(""), "unknown content-stream operator \"zz\"");
    EXPECT_FALSE(contentParseFailure(bytesOf(text)));
}

}  // namespace
}  // namespace qor::pdf
