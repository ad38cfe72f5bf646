// The archive screening stops at the first broken limit, hands the caller the
// breach to raise its own error, and lets a well-formed archive through.
#include "fw/archive_screening.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace {

using namespace qor::fw;

struct Raised : std::runtime_error {
    explicit Raised(const ArchiveBreach& breach)
        : std::runtime_error(breach.context["limit"].asString()), breach(breach) {}
    ArchiveBreach breach;
};

void raise(const ArchiveBreach& breach) { throw Raised(breach); }

Bytes archive() {
    return zipSync(ZipEntries{{"a.txt", Bytes(10, 'a')}, {"zeros.bin", Bytes(100000, 0)}, {"c.txt", Bytes(5, 'c')}});
}

// The breach the limits raise on archive(), or none.
std::optional<ArchiveBreach> breachOf(const ArchiveScreenLimits& limits) {
    try {
        unzipScreened(archive(), limits, raise);
    } catch (const Raised& raised) {
        return raised.breach;
    }
    return std::nullopt;
}

TEST(ArchiveScreening, EachLimitRaisesThroughTheCaller) {
    auto parts = breachOf({.maxParts = 2});
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->limit, ArchiveLimit::Parts);
    EXPECT_EQ(writeJson(parts->context),
              R"({"limit":"maxParts","max":2,"actual":3,"name":"c.txt"})");

    auto total = breachOf({.maxUncompressed = 100009});
    ASSERT_TRUE(total);
    EXPECT_EQ(total->limit, ArchiveLimit::Uncompressed);
    EXPECT_EQ(total->context["actual"].asNumber(), 100010);
    EXPECT_EQ(total->context["name"].asString(), "zeros.bin");

    auto ratio = breachOf({.maxRatio = 200});  // 100,000 zeros deflate to a few hundred bytes
    ASSERT_TRUE(ratio);
    EXPECT_EQ(ratio->limit, ArchiveLimit::Ratio);
    EXPECT_GT(ratio->context["ratio"].asNumber(), 200);

    // At the limits, or with every check off, the archive opens whole.
    EXPECT_FALSE(breachOf({.maxParts = 3, .maxUncompressed = 100015}));
    EXPECT_FALSE(breachOf({}));
    EXPECT_EQ(unzipScreened(archive(), {}, raise).size(), 3u);
}

TEST(ArchiveScreening, AHandlerThatReturnsStillStopsTheRead) {
    EXPECT_THROW(unzipScreened(archive(), {.maxParts = 1}, [](const ArchiveBreach&) {}), std::logic_error);
}

}  // namespace
