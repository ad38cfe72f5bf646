// Real documents (fw/tests/data, made by pandoc and LibreOffice with
// make_office_fixtures.sh): each package reads through the ZIP reader, and every
// XML part survives parse -> serialize -> parse unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fw/utf8.h"
#include "fw/xml.h"
#include "fw/zip.h"

namespace {

using namespace qor::fw;
namespace fs = std::filesystem;

// Structural equality with an explicit stack of node pairs.
::testing::AssertionResult sameTree(const xml::Node& a, const xml::Node& b) {
    // Holds pointers into both trees, not copies, so the caller's documents must outlive the call.
    // Pairs come off the back: for a root with children b and c, c is compared before b, and the
    // difference reported need not be the first in document order.
    std::vector<std::pair<const xml::Node*, const xml::Node*>> pending{{&a, &b}};
    while (!pending.empty()) {
        auto [x, y] = pending.back();
        pending.pop_back();
        if (x->type() != y->type() || x->name() != y->name() || x->value() != y->value())
            return ::testing::AssertionFailure() << "node <" << x->name() << "> '" << x->value() << "' differs";
        // Must come before the loops below, which index y's attributes and children by x's counts
        // and would run past the end of a shorter list.
        if (x->attrs().size() != y->attrs().size() || x->children.size() != y->children.size())
            return ::testing::AssertionFailure() << "attributes or children of <" << x->name() << "> differ";
        // Attributes are matched by position, so the same attributes in a different order count as
        // a difference.
        for (std::size_t i = 0; i < x->attrs().size(); ++i)
            if (x->attrs()[i].name != y->attrs()[i].name || x->attrs()[i].value != y->attrs()[i].value)
                return ::testing::AssertionFailure() << "attribute " << x->attrs()[i].name << " differs";
        for (std::size_t i = 0; i < x->children.size(); ++i) pending.emplace_back(x->children[i], y->children[i]);
    }
    return ::testing::AssertionSuccess();
}

TEST(OfficeParts, EveryXmlPartRoundTrips) {
    const fs::path folder = fs::path(QOR_SOURCE_DIR) / "fw" / "tests" / "data";
    std::size_t packages = 0, parts = 0;
    for (const char* name : {"sample.docx", "sample.xlsx", "sample.pptx", "sample.odt", "sample.ods", "sample.odp"}) {
        std::ifstream in(folder / name, std::ios::binary);
        const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // A file that is missing or can't be opened also gives an empty buffer, so this stops the
        // test here with the file's name.
        ASSERT_FALSE(bytes.empty()) << name;
        const ZipEntries entries = unzipSync(bytes);
        ++packages;
        for (const auto& [part, content] : entries) {
            // pandoc writes an empty Configurations2/accelerator/current.xml into ODT.
            if (content.empty() || (!part.ends_with(".xml") && !part.ends_with(".rels"))) continue;
            // The messages from sameTree name only a node or attribute; the trace adds the package
            // and part to each failure.
            SCOPED_TRACE(std::string(name) + ": " + part);
            const xml::Document first = xml::parse(utf8::fromBytes(content));
            const xml::Document second = xml::parse(xml::serialize(*first.root()));
            EXPECT_TRUE(sameTree(*first.root(), *second.root()));
            ++parts;
        }
    }
    EXPECT_EQ(packages, 6u);
    // Guards against a filter or reader that passes over nearly every part, which would leave the
    // comparison above with little to check and still succeed.
    EXPECT_GT(parts, 50u);
}

}  // namespace
