#include "pdf/layout_running.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pdf/tests/page_builder.h"

namespace qor::pdf {
namespace {

using testing::PageBuilder;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Pages with a body line, a header and the footer "Page n of N".
std::vector<PageExtraction> report(std::size_t pages) {
    std::vector<PageExtraction> out;
    for (std::size_t n = 1; n <= pages; ++n)
        out.push_back(PageBuilder()
                          .text(72, 760, 9, "Annual report")
                          .text(72, 600, 11, "Body text " + std::to_string(n))
                          .text(260, 30 + (n % 2) * 0.8, 9, "Page " + std::to_string(n) + " of " + std::to_string(pages))
                          .build());
    return out;
}

std::size_t textRuns(const PageExtraction& page) { return page.items.size(); }

TEST(LayoutRunning, RepeatedLinesAtTheEdgesAreRemoved) {
    std::vector<PageExtraction> pages = report(20);
    std::vector<core::Loss> losses = removeRunningLines(pages, std::vector<MediaBox>(20, MediaBox{{0, 0, 612, 792}}));
    EXPECT_THAT(losses, ElementsAre(core::Loss{"text/running-dropped", "Annual report"},
                                    core::Loss{"text/running-dropped", "Page # of #"}));
    for (const PageExtraction& page : pages) {
        ASSERT_EQ(textRuns(page), 1u);
        EXPECT_THAT(page.items[0].text.text, ::testing::StartsWith("Body text"));
    }
}

TEST(LayoutRunning, FewPagesOrFewRepeatsKeepEverything) {
    std::vector<PageExtraction> two = report(2);
    EXPECT_THAT(removeRunningLines(two, {}), IsEmpty());
    EXPECT_EQ(textRuns(two[0]), 3u);

    // On 3 of 8 pages: fewer than half.
    std::vector<PageExtraction> eight = report(8);
    for (std::size_t p = 3; p < 8; ++p) eight[p].items.erase(eight[p].items.begin());
    std::vector<core::Loss> losses = removeRunningLines(eight, {});
    EXPECT_THAT(losses, ElementsAre(core::Loss{"text/running-dropped", "Page # of #"}));
    EXPECT_EQ(textRuns(eight[0]), 2u);

    // A page with a tall media box: the footer at y 30 is outside a band
    // measured from a bottom at -500.
    std::vector<PageExtraction> shifted = report(3);
    std::vector<MediaBox> boxes(3, MediaBox{{0, -500, 612, 792}});
    EXPECT_THAT(removeRunningLines(shifted, boxes), ElementsAre(core::Loss{"text/running-dropped", "Annual report"}));
}

}  // namespace
}  // namespace qor::pdf
