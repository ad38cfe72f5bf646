// Parsing time must grow linearly with the input on the inputs that make
// parsers quadratic. Sizes 10x and 100x of a small base are compared: ten
// times the input may take at most 50 times as long, where a quadratic parser
// takes 100 times. Timing is noisy on a shared machine, so a pair over the
// bound is measured again (three tries, the best counts), and freed memory
// stays in the process so that page faults are not timed. `bench_md
// pathological` prints the full growth from the base size.
#include <gtest/gtest.h>

#include <malloc.h>

#include "pathological_inputs.h"

namespace {

using namespace qor::md;

TEST(Pathological, GrowthIsLinear) {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    constexpr std::size_t kBase = 300;
    for (const auto& input : spectest::pathologicalInputs()) {
        const std::string small = input.build(kBase * 10), large = input.build(kBase * 100);
        double growth = 1e9;
        for (int attempt = 0; attempt < 3 && growth >= 50.0; ++attempt)
            growth = std::min(growth, spectest::timeParseAndRender(large, 3) /
                                          std::max(spectest::timeParseAndRender(small, 5), 1e-6));
        EXPECT_LT(growth, 50.0) << input.name << ": " << small.size() << " -> " << large.size() << " bytes";
        std::printf("%-34s growth from 10x to 100x: %.1f\n", input.name, growth);
    }
}

}  // namespace
