// The zip, xml and utf8 definitions register with their dependencies and
// resolve to working instances.
#include "fw/archive_modules.h"

#include <gtest/gtest.h>

namespace {

using namespace qor::fw;

TEST(ArchiveModules, RegisterDeepAndResolve) {
    const auto definitions = archiveModules();
    ModuleRuntime runtime;
    runtime.registerAllDeep(definitions);
    EXPECT_TRUE(runtime.has("deflate"));  // brought in by zip's dependencies

    const auto snapshot = runtime.snapshot({.type = "fw.io.codec"});
    ASSERT_EQ(snapshot.size(), 2u);
    EXPECT_EQ(snapshot[0].name, "xml");
    EXPECT_EQ(snapshot[0].version, "1.0.0");
    EXPECT_EQ(definitions[0]->dependencies, (std::vector<std::string>{"deflate", "crc32"}));

    auto zip = runtime.resolveAs<ZipModule>("zip");
    auto xml = runtime.resolveAs<XmlModule>("xml");
    auto utf8 = runtime.resolveAs<Utf8Module>("utf8");
    EXPECT_EQ(runtime.resolveAs<ZipModule>("zip"), zip);  // created once, then shared

    ZipTree tree;
    tree.push_back({"part.xml", utf8->toBytes("<a>caf\xC3\xA9</a>"), {}});
    const ZipEntries entries = zip->unzipSync(zip->zipSync(tree));
    const auto doc = xml->parse(utf8->fromBytes(*entries.find("part.xml")));
    EXPECT_EQ(xml->textContent(doc.root()), "caf\xC3\xA9");
}

}  // namespace
