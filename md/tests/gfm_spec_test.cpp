// The GitHub Flavored Markdown extension examples (tables, strikethrough,
// autolinks, task lists, tag filter), rendered with safe mode off and the tag
// filter on, as cmark-gfm runs them. Examples whose expected HTML follows a
// rule this engine deliberately does differently are listed with the reason.
#include <gtest/gtest.h>

#include <map>

#include "html_normalize.h"
#include "md/md.h"
#include "spec_examples.h"

namespace {

using namespace qor::md;

struct Suite {
    const char* file;
    std::map<int, const char*> excepted;  // example number -> the departure that explains it
};

void runSuite(const Suite& suite, std::size_t expectedCount) {
    const auto examples = spectest::loadExamples(suite.file);
    ASSERT_EQ(examples.size(), expectedCount) << suite.file << " missing or changed";
    MdOptions options;
    options.html.safe = false;
    const auto md = createMd(options);
    int passed = 0, excepted = 0;
    for (const auto& example : examples) {
        const std::string html = md->renderHtml(example.markdown);
        // "<IGNORE>" marks inputs that only have to be survived.
        const bool same = example.html == "<IGNORE>\n" || html == example.html || spectest::normalizeHtml(html) == spectest::normalizeHtml(example.html);
        const auto exception = suite.excepted.find(example.number);
        if (exception != suite.excepted.end()) {
            EXPECT_FALSE(same) << suite.file << " example " << example.number << " passes now: drop its exception";
            ++excepted;
            continue;
        }
        if (same) {
            ++passed;
            continue;
        }
        ADD_FAILURE() << suite.file << " example " << example.number << " (" << example.section << ")\n--- markdown\n"
                      << example.markdown << "--- expected\n" << example.html << "--- got\n" << html;
    }
    std::printf("%s: %d passed, %d excepted, of %zu\n", suite.file, passed, excepted, examples.size());
}

TEST(GfmSpec, ExtensionSections) {
    runSuite({"gfm/spec-extension-tests.json", {}}, 24);
}

TEST(GfmSpec, NewerUpstreamTableExample) {
    runSuite({"gfm/spec-extension-tests-upstream-master-extra.json", {}}, 1);
}

TEST(GfmSpec, CmarkGfmExtensionTests) {
    runSuite({"gfm/extensions-tests.json",
              {
                  {16, "a table must begin a paragraph: a paragraph line right above the header row keeps "
                       "the whole paragraph"},
                  {19, "extended autolink rules: no mailto: or xmpp: autolinks, an address must follow white space, "
                       "\"*\", \"_\", \"~\", \"(\" or \"<\" (not a quote, \"/\" or \":\"), and host names are "
                       "not checked for underscores"},
              }},
             30);
}

}  // namespace
