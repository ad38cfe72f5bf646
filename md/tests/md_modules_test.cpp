// The module definitions, resolved by hand in dependency order (the runtime
// itself is tested with the foundation).
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "md/md_modules.h"

namespace {

using namespace qor;

TEST(MdModules, DefinitionsResolveInDependencyOrder) {
    const auto definitions = md::mdModules();
    std::map<std::string, fw::DefinitionPtr> byName;
    // emplace reports false for a name already present, which is how duplicates are caught.
    for (const auto& d : definitions) EXPECT_TRUE(byName.emplace(d->name, d).second) << "duplicate " << d->name;
    for (const char* name : {"md", "mdNode", "blockParser", "inlineParser", "renderHtmlMod", "renderMarkdownMod",
                             "sanitize", "secPolicy", "mdFrontmatter", "mdAstManipulation", "refsLinkRefs"})
        EXPECT_TRUE(byName.count(name)) << name;

    fw::ModuleRuntime runtime;
    std::map<std::string, fw::ModulePtr> built;
    // Build every module after its dependencies; each round must make progress.
    while (built.size() < definitions.size()) {
        const std::size_t before = built.size();
        for (const auto& d : definitions) {
            // Modules built earlier in the same round already count as available, so one round can
            // resolve a whole chain if the definitions are listed in a helpful order.
            if (built.count(d->name)) continue;
            std::vector<fw::ModulePtr> deps;
            for (const auto& name : d->dependencies)
                if (built.count(name)) deps.push_back(built[name]);
            // A shorter list means some dependency is not built yet, so the module waits for a
            // later round. Once complete, deps follows the declared order of the names.
            if (deps.size() != d->dependencies.size()) continue;
            EXPECT_EQ(d->deps.size(), d->dependencies.size()) << d->name;
            built[d->name] = d->factory(fw::FactoryContext{deps, runtime});
        }
        // A cycle or a dependency that no definition provides would leave a round without
        // progress, and the loop would never end.
        ASSERT_GT(built.size(), before) << "unresolvable dependencies";
    }
    const auto engine = std::dynamic_pointer_cast<md::Md>(built["md"]);
    // The cast gives null if the module is of another type, so this must stop the test before
    // engine is used.
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->renderHtml("*a*"), "<p><em>a</em></p>\n");
    EXPECT_NE(std::dynamic_pointer_cast<md::MdFrontmatterModule>(built["mdFrontmatter"])->extension, nullptr);
}

}  // namespace
