// Every example of the CommonMark 0.31.2 specification, rendered with safe
// mode and the tag filter off, as the reference renderers run them.
#include <gtest/gtest.h>

#include "html_normalize.h"
#include "md/md.h"
#include "spec_examples.h"

namespace {

using namespace qor::md;

TEST(CommonMarkSpec, EveryExamplePasses) {
    const auto examples = spectest::loadExamples("commonmark/spec-tests.json");
    // The count is a fatal check made before the loop, since an empty or shortened list would run
    // through it with few failures and look like a success.
    ASSERT_EQ(examples.size(), 652u) << "commonmark/spec-tests.json missing or changed";
    MdOptions options;
    options.html.safe = false;
    options.html.disallowedRawHtml = false;
    options.inlines.extendedAutolinks = false;
    const auto md = createMd(options);
    int passed = 0;
    for (const auto& example : examples) {
        const std::string html = md->renderHtml(example.markdown);
        // An exact match settles most of the question cheaply; otherwise both sides are
        // normalised, so differences in attribute order or white space around blocks do not count.
        if (html == example.html || spectest::normalizeHtml(html) == spectest::normalizeHtml(example.html)) {
            ++passed;
            continue;
        }
        // ADD_FAILURE does not end the test, so one run reports each example that fails.
        ADD_FAILURE() << "example " << example.number << " (" << example.section << ")\n--- markdown\n"
                      << example.markdown << "--- expected\n" << example.html << "--- got\n" << html;
    }
    std::printf("commonmark examples passed: %d/%zu\n", passed, examples.size());
}

}  // namespace
