/*
 * Pins the text that frontMatter prints, byte for byte, in its full and its compact form. Each
 * case builds a MarkdownResult by hand, so the printer is checked without converting a document.
 * The last argument picks the form: false lists each loss as it stands, true merges equal ones and
 * adds a count.
 */
#include "core/md_front_matter.h"

#include <gtest/gtest.h>

namespace {

using qor::core::frontMatter;
using qor::core::Loss;
using qor::core::MarkdownResult;
using qor::fw::Json;

MarkdownResult withLosses(std::vector<Loss> losses) {
    MarkdownResult result;
    // Must be read before the move on the next line, which may leave the vector empty.
    result.lossy = !losses.empty();
    result.losses = std::move(losses);
    return result;
}

TEST(MdFrontMatter, ScalarsBareWhenPlainElseQuoted) {
    // The title loses its outer blanks, and the engine object is printed as quoted JSON text after
    // convertedAt, although it is given before it.
    Json source = Json::Object{{"sourceName", "Book 1.xlsx"}, {"title", "  Q1 \"plan\" "}, {"sourceBytes", 12},
                               {"engine", Json::Object{{"a", 1}}}, {"convertedAt", "2024-01-01T00:00:00.000Z"}};
    MarkdownResult result = withLosses({{"sheet/formula-as-value", "S!A1"}, {"text/x", "a\tb \xC3\xA9"}});
    result.anchors.push_back({2, "q1-plan"});
    result.assets.push_back({"image", "a b.png", nullptr});
    EXPECT_EQ(frontMatter(source, 7, result, false),
              "---\nprofile: v1\nir: radoz-ir/v2\nsourceName: \"Book 1.xlsx\"\ntitle: \"Q1 \\\"plan\\\"\"\n"
              "sourceBytes: 12\nconvertedAt: 2024-01-01T00:00:00.000Z\nengine: \"{\\\"a\\\":1}\"\nblocks: 7\n"
              "anchors:\n  - { level: 2, anchor: q1-plan }\nlossy: true\n"
              "losses:\n  - { code: sheet/formula-as-value, detail: \"S!A1\" }\n"
              "  - { code: text/x, detail: \"a\\tb \xC3\xA9\" }\n"
              "assets:\n  - { kind: image, name: \"a b.png\" }\n---\n");
}

// Compact front matter: one line per distinct loss, in order of first
// appearance, however the repeats interleave.
TEST(MdFrontMatter, CompactCountsInterleavedRepeats) {
    // Losses are equal only when code and detail both match: the six entries give three lines,
    // with a/x split into detail 1 and detail 2.
    MarkdownResult result = withLosses({{"a/x", "1"}, {"b/y", "1"}, {"a/x", "1"}, {"a/x", "2"}, {"b/y", "1"}, {"a/x", "1"}});
    EXPECT_EQ(frontMatter(Json::object(), 0, result, true),
              "---\nprofile: v1\nir: radoz-ir/v2\nblocks: 0\nlossy: true\nlosses:\n"
              "  - { code: a/x, detail: 1, count: 3 }\n  - { code: b/y, detail: 1, count: 2 }\n"
              "  - { code: a/x, detail: 2, count: 1 }\n---\n");
}

}  // namespace
