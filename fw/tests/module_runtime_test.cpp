/*
 * Exercises the module runtime, which keeps definitions by name and version and builds instances
 * from them through factories. Definitions go in by registerModule or registerDeep; resolve then
 * builds dependencies first, hands them to the factory and caches the result under name@version.
 * Definitions and cached instances have separate lives: unregister removes the first, invalidate
 * the second. The tests build tagged instances and count factory runs to see which definition was
 * used and whether a cache was hit. The last part serializes a graph and runs it in workers that
 * have a runtime of their own.
 */
#include "fw/module_runtime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace qor::fw;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// ---------------------------------------------------------------- helpers

// An instance that remembers which definition built it.
struct Tagged : Module {
    explicit Tagged(std::string t, std::vector<ModulePtr> d = {}) : tag(std::move(t)), deps(std::move(d)) {}
    std::string tag;
    std::vector<ModulePtr> deps;
};

// An instance with state to hand back on invalidation.
struct Stateful : Module {
    int count = 0;
    // The returned value ends up in the state list of invalidate. Tagged has no such override and
    // therefore adds nothing there.
    std::optional<Json> dehydrate() override { return Json(Json::Object{{"count", count}}); }
};

// A plain aggregate, so that tests can name just the fields they need. Designated initializers
// must follow the declaration order, so moving a field breaks the calls below.
struct Def {
    std::string name;
    std::optional<std::string> version;
    std::optional<std::string> type;
    // These are the specifiers that resolve looks up; deps holds the definitions that registerDeep
    // walks. A test has to fill both when it needs both.
    std::vector<std::string> dependencies;
    std::vector<DefinitionPtr> deps;
    std::string tag;                   // defaults to name@version
    std::shared_ptr<std::atomic<int>> calls;  // counts factory runs when given
};

DefinitionPtr define(Def d) {
    auto def = std::make_shared<ModuleDefinition>();
    def->name = d.name;
    def->version = d.version;
    def->type = d.type;
    def->dependencies = d.dependencies;
    def->deps = d.deps;
    // A definition without a version is tagged 0.0.0, the version under which the runtime lists
    // it.
    std::string tag = d.tag.empty() ? d.name + "@" + d.version.value_or("0.0.0") : d.tag;
    auto calls = d.calls;
    // The tag and the counter are captured by value because the factory runs long after this
    // function has returned. Copies of the shared pointer still count on one atomic.
    def->factory = [tag, calls](const FactoryContext& ctx) -> ModulePtr {
        if (calls) ++*calls;
        return std::make_shared<Tagged>(tag, std::vector<ModulePtr>(ctx.deps.begin(), ctx.deps.end()));
    };
    return def;
}

std::shared_ptr<std::atomic<int>> counter() { return std::make_shared<std::atomic<int>>(0); }

// Expects an instance built as Tagged. For another type the cast gives null, and reading the tag
// from it would be undefined.
std::string tagOf(const ModulePtr& m) { return std::dynamic_pointer_cast<Tagged>(m)->tag; }

// The message of the error `f` raises, or "" when it raises none.
template <class F>
std::string errorOf(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Lists the matching definitions as name@version in snapshot order, so a test can check filters
// and order in one comparison.
std::vector<std::string> keysOf(const ModuleRuntime& rt, const ModuleFilter& filter = {}) {
    std::vector<std::string> keys;
    for (const auto& s : rt.snapshot(filter)) keys.push_back(s.name + "@" + s.version);
    return keys;
}

// ---------------------------------------------------------------- versions

// The precedence list plus the SemVer 2.0.0 example: each entry is
// lower than every later one.
TEST(CompareVersions, PrecedenceListIsStrictlyIncreasing) {
    // Numeric parts are compared as numbers, so 1.0.0-2 comes before 1.0.0-10 and 1.9.0 before
    // 1.10.0. The last major version is 2^64, one more than a 64-bit integer can hold.
    const std::vector<std::string> ordered{
        "0.0.0",          "0.0.1",        "0.1.0",         "0.9.99",        "1.0.0-0",
        "1.0.0-2",        "1.0.0-10",     "1.0.0-alpha",   "1.0.0-alpha.1", "1.0.0-alpha.beta",
        "1.0.0-beta",     "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",    "1.0.0",
        "1.9.0",          "1.10.0",       "2.0.0",         "18446744073709551616.0.0",
    };
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        for (std::size_t j = 0; j < ordered.size(); ++j) {
            // The position in the list gives the expected sign, so the loops check both directions
            // of each pair and each entry against itself.
            int expected = i < j ? -1 : i > j ? 1 : 0;
            EXPECT_EQ(compareVersions(ordered[i], ordered[j]), expected) << ordered[i] << " vs " << ordered[j];
        }
    }
}

TEST(CompareVersions, EdgeCases) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"1.0.0+x", "1.0.0", 0},                      // build data is ignored
        {"1.0.0-alpha+001", "1.0.0-alpha+002", 0},
        {"1.0.0-rc.1+build", "1.0.0", -1},
        {"1", "1.0.0", 0},                            // a missing part counts as 0
        {"1.x.0", "1.0.0", 0},                        // so does a non-numeric one
        {"1.0.0-", "1.0.0", 0},                       // an empty pre-release is none
        {"1.0.0-alpha-2", "1.0.0-alpha-10", 1},       // "-" stays inside the identifier
        {"1.0.0-99999999999999999999", "1.0.0-100000000000000000000", -1},  // beyond 64 bits
        {"1.0.0-007", "1.0.0-7", 0},                  // numeric identifiers compare as numbers
        {"1.0.0-9", "1.0.0-a", -1},                   // numeric below alphanumeric
        {"1.0.0-B", "1.0.0-a", -1},                   // character code order
        {"1.0.0-a.b.c", "1.0.0-a.b", 1},              // a side that runs out first is lower
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // Swapping the operands must flip the sign; a result of 0 stays 0.
        EXPECT_EQ(compareVersions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

// ---------------------------------------------------------------- register

TEST(Register, RefusesMalformedVersionsAndTypes) {
    // Registration is stricter than compareVersions, which reads "1.0" style input by filling in
    // zeros. An empty string is refused too, although leaving the version out is fine.
    for (const char* version : {"01.0.0", "1.0", "1.0.0.0", "1.00.0", "v1.0.0", "", "1.0.0-", "1.0.0+",
                                "1.0.0-a b", "1.0.0+a+b", "1.0.0\n", "-1.0.0"}) {
        // A new runtime for each text makes the has check below speak about this attempt alone.
        ModuleRuntime rt;
        EXPECT_EQ(errorOf([&] { rt.registerModule(define({.name = "m", .version = version})); }),
                  "Invalid version \"" + std::string(version) + "\" for module \"m\"");
        EXPECT_FALSE(rt.has("m")) << "a failed register changes nothing";
    }
    // The list covers an unknown root, a root without a further segment, upper case, a segment
    // starting with a digit, an empty segment and characters outside the allowed set.
    for (const char* type : {"fw.Io", "ext.io", "fw", "fw.", "fw.1x", "FW.io", "fw..x", "fw.io-x", "lib.x y"}) {
        ModuleRuntime rt;
        EXPECT_EQ(errorOf([&] { rt.registerModule(define({.name = "m", .type = type})); }),
                  "Invalid type \"" + std::string(type) + "\" for module \"m\"");
        EXPECT_FALSE(rt.has("m"));
    }
}

TEST(Register, AcceptsWellFormedVersionsAndTypes) {
    ModuleRuntime rt;
    for (const char* version : {"0.0.0", "1.0.0-alpha.1", "1.0.0+build.5", "10.20.30-rc-1+x-y.z", "1.0.0-0A.is.legal"})
        EXPECT_NO_THROW(rt.registerModule(define({.name = "v", .version = version}))) << version;
    // Once a segment follows the root, a trailing dot is accepted: "app.x." passes while "fw." is
    // refused above. Putting the type into the name gives each definition a module of its own.
    for (const char* type : {"fw.io.compress", "sd.x", "sde.x", "sdc.x", "lib.a_b.c9", "app.x."})
        EXPECT_NO_THROW(rt.registerModule(define({.name = std::string("t") + type, .type = type}))) << type;
    EXPECT_NO_THROW(rt.registerModule(define({.name = "untyped"})));
}

TEST(Register, RefusesIncompleteDefinitions) {
    ModuleRuntime rt;
    // A null definition, an empty name and a missing factory share one message, since there may be
    // no usable name to report.
    EXPECT_EQ(errorOf([&] { rt.registerModule(nullptr); }), "Invalid module definition");
    EXPECT_EQ(errorOf([&] { rt.registerModule(define({.name = ""})); }), "Invalid module definition");
    auto noFactory = std::make_shared<ModuleDefinition>();
    noFactory->name = "x";
    EXPECT_EQ(errorOf([&] { rt.registerModule(noFactory); }), "Invalid module definition");
}

TEST(Register, LatestIsTheHighestVersionAndReRegisteringReplacesIt) {
    ModuleRuntime rt;
    // 0.9.0 is registered last but does not become latest, because precedence decides and not the
    // order of calls. Resolving here also puts the first 1.0.0 into the cache for the next step.
    rt.registerModule(define({.name = "m", .version = "1.0.0", .tag = "first"}))
        .registerModule(define({.name = "m", .version = "0.9.0"}));
    EXPECT_EQ(tagOf(rt.resolve("m")), "first");

    // The cached instance of 1.0.0 survives re-registration...
    rt.registerModule(define({.name = "m", .version = "1.0.0", .tag = "second"}));
    EXPECT_EQ(tagOf(rt.resolve("m")), "first");
    // ...while a fresh runtime shows the replacement is latest.
    ModuleRuntime fresh;
    fresh.registerModule(define({.name = "m", .version = "1.0.0", .tag = "first"}))
        .registerModule(define({.name = "m", .version = "1.0.0", .tag = "second"}));
    EXPECT_EQ(tagOf(fresh.resolve("m")), "second");
    // Registering the same version again replaces its entry, so the list does not grow.
    EXPECT_EQ(fresh.snapshot().size(), 1u);
}

TEST(Register, BuildDataIsAVersionOfItsOwnAndEqualPrecedenceTakesOverLatest) {
    ModuleRuntime rt;
    // The two versions compare as equal but are stored under their full text, so both remain. On a
    // tie the later registration becomes latest, which makes the order of these calls matter.
    rt.registerModule(define({.name = "m", .version = "1.0.0"})).registerModule(define({.name = "m", .version = "1.0.0+x"}));
    EXPECT_TRUE(rt.has("m", "1.0.0"));
    EXPECT_TRUE(rt.has("m", "1.0.0+x"));
    EXPECT_EQ(tagOf(rt.resolve("m")), "m@1.0.0+x");
}

// ---------------------------------------------------------------- registerDeep

TEST(RegisterDeep, RegistersDependenciesFirstAndRepeatedNamesOnce) {
    auto a = define({.name = "a"});
    auto a2 = define({.name = "a", .version = "2.0.0"});  // same name, seen later: not visited
    auto b = define({.name = "b", .dependencies = {"a"}, .deps = {a}});
    auto c = define({.name = "c", .dependencies = {"a", "b"}, .deps = {a2, b}});
    auto incomplete = std::make_shared<ModuleDefinition>();
    incomplete->name = "broken";  // no factory: skipped silently
    auto d = define({.name = "d", .dependencies = {"b", "a", "c"}, .deps = {b, a, c, incomplete}});

    ModuleRuntime rt;
    // The walk from d enters b first, which pulls in a before b itself. Then a is already seen, c
    // finds both of its dependencies seen and is added, and d comes last. Names are what counts as
    // seen, which is why a2 is passed over.
    rt.registerDeep(d);
    EXPECT_THAT(keysOf(rt), ElementsAre("a@0.0.0", "b@0.0.0", "c@0.0.0", "d@0.0.0"));
    EXPECT_FALSE(rt.has("a", "2.0.0"));
    EXPECT_FALSE(rt.has("broken"));
}

TEST(RegisterDeep, LeavesRegisteredVersionsAloneAndWalksEachElementAfresh) {
    ModuleRuntime rt;
    rt.registerModule(define({.name = "a", .tag = "registered"}));
    auto a = define({.name = "a", .tag = "walked"});
    auto b = define({.name = "b", .dependencies = {"a"}, .deps = {a}});
    auto c = define({.name = "c", .dependencies = {"a"}, .deps = {a}});
    const DefinitionPtr roots[] = {b, c};
    // Both roots lead to a, but version 0.0.0 of it is already registered, so the walked
    // definition does not replace it.
    rt.registerAllDeep(roots);
    EXPECT_THAT(keysOf(rt), ElementsAre("a@0.0.0", "b@0.0.0", "c@0.0.0"));
    EXPECT_EQ(tagOf(rt.resolve("a")), "registered");
}

// ---------------------------------------------------------------- resolve

TEST(Resolve, CachesAndSharesInstancesAndIsolationBuildsAfresh) {
    auto calls = counter();
    auto baseCalls = counter();
    ModuleRuntime rt;
    rt.registerModule(define({.name = "base", .calls = baseCalls}))
        .registerModule(define({.name = "left", .dependencies = {"base"}}))
        .registerModule(define({.name = "right", .dependencies = {"base"}}))
        .registerModule(define({.name = "top", .dependencies = {"left", "right"}, .calls = calls}));

    auto top = rt.resolve("top");
    // Comparing the pointers shows that the second call returns the same instance and not an equal
    // one.
    EXPECT_EQ(rt.resolve("top"), top);
    EXPECT_EQ(*calls, 1);
    EXPECT_EQ(*baseCalls, 1) << "both dependents share one base";
    auto deps = std::dynamic_pointer_cast<Tagged>(top)->deps;
    ASSERT_EQ(deps.size(), 2u);
    // The factory receives its instances in the order in which the dependencies are declared, so
    // an index is enough to find one.
    EXPECT_EQ(tagOf(deps[0]), "left@0.0.0");
    EXPECT_EQ(tagOf(deps[1]), "right@0.0.0");

    auto isolated = rt.resolve("top", {.isolation = true});
    EXPECT_NE(isolated, top);
    EXPECT_NE(rt.resolve("top", {.isolation = true}), isolated);
    // One cached build and two isolated ones make three runs of the factory.
    EXPECT_EQ(*calls, 3);
    // Isolation caches nothing, not even within one resolution: each isolated
    // top builds base once for left and once for right.
    EXPECT_EQ(*baseCalls, 5);
    EXPECT_EQ(rt.resolve("top"), top) << "isolation caches nothing";
}

TEST(Resolve, UsesTheCallersInstanceTable) {
    auto calls = counter();
    ModuleRuntime rt;
    rt.registerModule(define({.name = "a", .calls = calls}))
        .registerModule(define({.name = "b", .dependencies = {"a"}}));
    // With a table given, resolve looks up and stores there, for the module and its dependencies
    // alike. The keys are name@version, with 0.0.0 for an unversioned definition.
    InstanceTable mine;
    auto b = rt.resolve("b", {.instances = &mine});
    EXPECT_EQ(rt.resolve("b", {.instances = &mine}), b);
    EXPECT_EQ(mine.size(), 2u);
    EXPECT_TRUE(mine.contains("a@0.0.0"));
    EXPECT_EQ(mine.at("b@0.0.0"), b);
    // The runtime's own cache must stay empty when the caller brings a table.
    for (const auto& s : rt.snapshot()) EXPECT_FALSE(s.instantiated) << s.name;

    InstanceTable other;
    EXPECT_NE(rt.resolve("b", {.instances = &other}), b);
    EXPECT_NE(rt.resolve("b"), b);
    // One build of a for each of the two tables and one for the runtime's own cache; the repeated
    // call with the first table reused its instance.
    EXPECT_EQ(*calls, 3);
}

TEST(Resolve, VersionedSpecifiersAndTheVersionOption) {
    ModuleRuntime rt;
    for (const char* v : {"1.0.0", "2.0.0", "3.0.0"}) rt.registerModule(define({.name = "m", .version = v}));
    rt.registerModule(define({.name = "@scope/pkg"})).registerModule(define({.name = "@scope/pkg", .version = "1.2.3"}));

    EXPECT_EQ(tagOf(rt.resolve("m")), "m@3.0.0");
    EXPECT_EQ(tagOf(rt.resolve("m@2.0.0")), "m@2.0.0");
    EXPECT_EQ(tagOf(rt.resolve("m", {.version = "1.0.0"})), "m@1.0.0");
    EXPECT_EQ(tagOf(rt.resolve("m@2.0.0", {.version = "1.0.0"})), "m@2.0.0") << "the specifier's version wins";
    EXPECT_EQ(tagOf(rt.resolve("@scope/pkg")), "@scope/pkg@1.2.3") << "a leading @ belongs to the name";
    EXPECT_EQ(tagOf(rt.resolve("@scope/pkg@0.0.0")), "@scope/pkg@0.0.0");

    // The message names the version when the module exists in other versions, and just the name
    // when the module is unknown altogether, as in the last check.
    EXPECT_EQ(errorOf([&] { rt.resolve("m@4.0.0"); }), "Module not found: m@4.0.0");
    EXPECT_EQ(errorOf([&] { rt.resolve("m", {.version = "9.0.0"}); }), "Module not found: m@9.0.0");
    EXPECT_EQ(errorOf([&] { rt.resolve("nothing"); }), "Module not found: nothing");
    EXPECT_EQ(errorOf([&] { rt.resolve("nothing@1.0.0"); }), "Module not found: nothing");
}

TEST(Resolve, VersionOptionBindsOnlyTheNamedModule) {
    ModuleRuntime rt;
    rt.registerModule(define({.name = "dep", .version = "1.0.0"}))
        .registerModule(define({.name = "top", .version = "1.0.0", .dependencies = {"dep"}}));
    auto top = std::dynamic_pointer_cast<Tagged>(rt.resolve("top", {.version = "1.0.0"}));
    EXPECT_EQ(tagOf(top->deps.at(0)), "dep@1.0.0");
}

TEST(Resolve, MissingDependencyFailsAtResolutionNotRegistration) {
    ModuleRuntime rt;
    EXPECT_NO_THROW(rt.registerModule(define({.name = "reader", .dependencies = {"zip"}})));
    EXPECT_EQ(errorOf([&] { rt.resolve("reader"); }), "Module not found: zip");
    // Here reader is registered, but as 0.0.0, so the pinned 2.0.0 is missing and appears in the
    // message.
    EXPECT_EQ(errorOf([&] { rt.registerModule(define({.name = "other", .dependencies = {"reader@2.0.0"}})).resolve("other"); }),
              "Module not found: reader@2.0.0");
}

TEST(Resolve, AFailedFactoryCachesNothing) {
    int attempts = 0;
    auto def = std::make_shared<ModuleDefinition>();
    def->name = "flaky";
    def->factory = [&attempts](const FactoryContext&) -> ModulePtr {
        // The first run throws and the second succeeds, so a resolve that kept anything from the
        // failed attempt would show up in the checks below.
        if (++attempts == 1) throw std::runtime_error("not yet");
        return std::make_shared<Tagged>("ok");
    };
    ModuleRuntime rt;
    rt.registerModule(def);
    EXPECT_EQ(errorOf([&] { rt.resolve("flaky"); }), "not yet");
    EXPECT_FALSE(rt.snapshot().at(0).instantiated);
    EXPECT_EQ(tagOf(rt.resolve("flaky")), "ok");
    EXPECT_EQ(attempts, 2);
}

TEST(Resolve, FactoriesReachDependenciesByTypeAndTheRuntime) {
    auto inner = std::make_shared<ModuleDefinition>();
    inner->name = "inner";
    inner->factory = [](const FactoryContext&) -> ModulePtr { return std::make_shared<Stateful>(); };
    auto outer = std::make_shared<ModuleDefinition>();
    outer->name = "outer";
    outer->dependencies = {"inner"};
    outer->factory = [](const FactoryContext& ctx) -> ModulePtr {
        // The context hands out the same instance that the runtime caches, so this change is still
        // visible when inner is resolved after the outer module.
        ctx.dep<Stateful>(0)->count = 7;
        // Asking for the wrong type or for an index past the declared dependencies throws an Error
        // and does not give null.
        EXPECT_THROW(ctx.dep<Tagged>(0), Error);
        EXPECT_THROW(ctx.dep<Stateful>(1), Error);
        // A factory may resolve further modules while it runs. This one is not declared as a
        // dependency, so it is not among those passed in.
        return std::make_shared<Tagged>("late:" + tagOf(ctx.runtime.resolve("late")));
    };
    ModuleRuntime rt;
    rt.registerModule(inner).registerModule(outer).registerModule(define({.name = "late"}));
    EXPECT_EQ(tagOf(rt.resolve("outer")), "late:late@0.0.0");
    EXPECT_EQ(rt.resolveAs<Stateful>("inner")->count, 7);
    EXPECT_THROW(rt.resolveAs<Stateful>("late"), Error);
}

TEST(Resolve, ADependencyCycleFailsWithItsPath) {
    ModuleRuntime rt;
    rt.registerModule(define({.name = "entry", .dependencies = {"a"}}))
        .registerModule(define({.name = "a", .dependencies = {"b"}}))
        .registerModule(define({.name = "b", .dependencies = {"a"}}))
        .registerModule(define({.name = "self", .dependencies = {"self"}}))
        .registerModule(define({.name = "v", .version = "1.0.0", .dependencies = {"w"}}))
        .registerModule(define({.name = "w", .dependencies = {"v@1.0.0"}}));
    // The path starts at the module that repeats, so entry, which merely leads into the cycle, is
    // left out. Starting at b gives the same cycle from its other end.
    EXPECT_EQ(errorOf([&] { rt.resolve("entry"); }), "Module dependency cycle: a -> b -> a");
    EXPECT_EQ(errorOf([&] { rt.resolve("b"); }), "Module dependency cycle: b -> a -> b");
    // An isolated resolve caches nothing, so the cycle has to be found without help from stored
    // instances.
    EXPECT_EQ(errorOf([&] { rt.resolve("self", {.isolation = true}); }), "Module dependency cycle: self -> self");
    // A module with a version is shown with it, even when it was asked for by its bare name; w has
    // none and appears as a plain name.
    EXPECT_EQ(errorOf([&] { rt.resolve("v"); }), "Module dependency cycle: v@1.0.0 -> w -> v@1.0.0");
    // Serializing walks the same dependencies and must stop at the cycle with the same message.
    const std::string specifiers[] = {"entry"};
    EXPECT_EQ(errorOf([&] { rt.serialize(specifiers); }), "Module dependency cycle: a -> b -> a");

    // A factory that resolves at run time is guarded as well.
    auto loop = std::make_shared<ModuleDefinition>();
    loop->name = "loop";
    loop->factory = [](const FactoryContext& ctx) -> ModulePtr { return ctx.runtime.resolve("loop"); };
    rt.registerModule(loop);
    EXPECT_EQ(errorOf([&] { rt.resolve("loop"); }), "Module dependency cycle: loop -> loop");
    // The runtime is usable afterwards.
    rt.registerModule(define({.name = "fine"}));
    // Resolving after these failures shows that no module is left marked as being built.
    EXPECT_EQ(tagOf(rt.resolve("fine")), "fine@0.0.0");
}

TEST(Resolve, ResolveAllGivesOneMemberPerSpecifier) {
    ModuleRuntime rt;
    rt.registerModule(define({.name = "a"})).registerModule(define({.name = "b", .version = "1.0.0"}));
    const std::string specifiers[] = {"b@1.0.0", "a", "b@1.0.0"};
    auto all = rt.resolveAll(specifiers);
    // The repeated specifier gives one entry at its first position. The first half of a pair is
    // the specifier as it was passed, so "a" stays without a version.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].first, "b@1.0.0");
    EXPECT_EQ(tagOf(all[0].second), "b@1.0.0");
    EXPECT_EQ(all[1].first, "a");
    EXPECT_EQ(all[1].second, rt.resolve("a"));
}

// ---------------------------------------------------------------- queries and removal

TEST(Queries, ListAndSnapshotFollowRegistrationOrderAndFilters) {
    ModuleRuntime rt;
    rt.registerModule(define({.name = "zip", .version = "1.0.0", .type = "fw.io.compress"}))
        .registerModule(define({.name = "xml", .version = "1.0.0", .type = "fw.io"}))
        .registerModule(define({.name = "docx", .dependencies = {"zip", "xml"}}))
        .registerModule(define({.name = "zip", .version = "0.5.0", .type = "fw.io.compress"}));
    rt.resolve("zip");

    // Versions of one name are listed together at the place where the name first appeared, so zip
    // 0.5.0 comes second although it was registered last.
    EXPECT_THAT(keysOf(rt), ElementsAre("zip@1.0.0", "zip@0.5.0", "xml@1.0.0", "docx@0.0.0"));
    // A type filter ending in a dot is a prefix for the types below it: "fw.io." matches
    // "fw.io.compress" but not "fw.io" itself. Without the dot the type must match exactly.
    EXPECT_THAT(keysOf(rt, {.type = "fw.io."}), ElementsAre("zip@1.0.0", "zip@0.5.0"));
    EXPECT_THAT(keysOf(rt, {.type = "fw.io"}), ElementsAre("xml@1.0.0"));
    EXPECT_THAT(keysOf(rt, {.type = "fw."}), ElementsAre("zip@1.0.0", "zip@0.5.0", "xml@1.0.0"));
    EXPECT_THAT(keysOf(rt, {.name = "zip", .version = "0.5.0"}), ElementsAre("zip@0.5.0"));
    // Filtering by version alone goes across names; docx is left out because it counts as 0.0.0.
    EXPECT_THAT(keysOf(rt, {.version = "1.0.0"}), ElementsAre("zip@1.0.0", "xml@1.0.0"));

    // The indexes follow the order checked above: 0 and 1 are the zip versions, 3 is docx.
    // Resolving the bare name instantiated the latest zip and not the older one.
    auto snaps = rt.snapshot();
    EXPECT_TRUE(snaps[0].latest);
    EXPECT_TRUE(snaps[0].instantiated);
    EXPECT_FALSE(snaps[1].latest);
    EXPECT_FALSE(snaps[1].instantiated);
    EXPECT_EQ(snaps[3].type, std::nullopt);
    EXPECT_THAT(snaps[3].dependencies, ElementsAre("zip", "xml"));

    auto defs = rt.list({.name = "docx"});
    ASSERT_EQ(defs.size(), 1u);
    EXPECT_EQ(defs[0]->name, "docx");
    // The definition itself keeps its version unset; 0.0.0 appears in the snapshot.
    EXPECT_FALSE(defs[0]->version);

    EXPECT_TRUE(rt.has("zip"));
    EXPECT_TRUE(rt.has("zip", "0.5.0"));
    EXPECT_FALSE(rt.has("zip", "2.0.0"));
    EXPECT_FALSE(rt.has("zip@1.0.0")) << "has takes a name, not a specifier";
    EXPECT_TRUE(rt.context().isObject());
    EXPECT_EQ(rt.context().size(), 0u);
}

TEST(Unregister, FallsBackToTheGreatestRemainingVersion) {
    ModuleRuntime rt;
    // Registered out of order, so that falling back to the most recent registration would give a
    // wrong answer.
    for (const char* v : {"1.0.0", "3.0.0", "2.0.0", "2.0.0-rc.1"}) rt.registerModule(define({.name = "m", .version = v}));

    EXPECT_TRUE(rt.unregister("m@3.0.0"));
    EXPECT_EQ(tagOf(rt.resolve("m")), "m@2.0.0");
    EXPECT_TRUE(rt.unregister("m", "2.0.0"));
    // The remaining versions are 1.0.0 and 2.0.0-rc.1. A pre-release ranks below its own release
    // but above a lower version, so it becomes latest.
    EXPECT_EQ(tagOf(rt.resolve("m")), "m@2.0.0-rc.1");
    EXPECT_FALSE(rt.unregister("m@9.9.9"));
    EXPECT_FALSE(rt.unregister("nothing"));
    EXPECT_TRUE(rt.unregister("m@1.0.0"));
    EXPECT_TRUE(rt.unregister("m@2.0.0-rc.1"));
    EXPECT_FALSE(rt.has("m")) << "the last version takes the name with it";

    rt.registerModule(define({.name = "n", .version = "1.0.0"})).registerModule(define({.name = "n", .version = "2.0.0"}));
    auto cached = rt.resolve("n");
    // Without a version the whole name goes, with both of its versions.
    EXPECT_TRUE(rt.unregister("n"));
    EXPECT_FALSE(rt.has("n"));
    EXPECT_EQ(errorOf([&] { rt.resolve("n"); }), "Module not found: n");
    // Definitions only are removed: the cached instance is still there.
    rt.registerModule(define({.name = "n", .version = "2.0.0"}));
    EXPECT_EQ(rt.resolve("n"), cached);
}

// ---------------------------------------------------------------- invalidate

TEST(Invalidate, CascadeDropsDependentsAndReturnsDehydratedState) {
    auto stateful = std::make_shared<ModuleDefinition>();
    stateful->name = "store";
    stateful->factory = [](const FactoryContext&) -> ModulePtr { return std::make_shared<Stateful>(); };
    auto viewCalls = counter();
    ModuleRuntime rt;
    rt.registerModule(stateful)
        .registerModule(define({.name = "view", .dependencies = {"store"}, .calls = viewCalls}))
        .registerModule(define({.name = "page", .dependencies = {"view"}}))
        .registerModule(define({.name = "idle", .dependencies = {"store"}}))  // never resolved
        .registerModule(define({.name = "other"}));
    // The store is resolved first and given a count. Resolving page then builds view on this same
    // store, so the chain store, view, page is in the cache.
    rt.resolveAs<Stateful>("store")->count = 5;
    auto page = rt.resolve("page");
    rt.resolve("other");

    auto result = rt.invalidate("store", {.cascade = true});
    // The target comes first and its dependents follow, including page, which reaches the store
    // just through view. idle depends on the store too but has no instance to drop.
    EXPECT_THAT(result.invalidated, ElementsAre("store@0.0.0", "view@0.0.0", "page@0.0.0"));
    ASSERT_EQ(result.state.size(), 1u);
    EXPECT_EQ(result.state[0].first, "store@0.0.0");
    EXPECT_EQ(result.state[0].second, Json(Json::Object{{"count", 5}}));

    // The count is back at 0: the saved state goes to the caller and is not put into the new
    // instance.
    EXPECT_EQ(rt.resolveAs<Stateful>("store")->count, 0);
    EXPECT_NE(rt.resolve("page"), page);
    // One build before the invalidation and one when page was resolved again.
    EXPECT_EQ(*viewCalls, 2);
    EXPECT_TRUE(rt.snapshot({.name = "other"}).at(0).instantiated);

    // Without cascade only the target goes.
    auto alone = rt.invalidate("store");
    EXPECT_THAT(alone.invalidated, ElementsAre("store@0.0.0"));
    // The dependent keeps its place in the cache, so resolving it would still give the instance
    // built on the dropped store.
    EXPECT_TRUE(rt.snapshot({.name = "view"}).at(0).instantiated);
}

TEST(Invalidate, VersionsAndPinnedDependencies) {
    ModuleRuntime rt;
    rt.registerModule(define({.name = "a", .version = "1.0.0"}))
        .registerModule(define({.name = "a", .version = "2.0.0"}))
        .registerModule(define({.name = "old", .dependencies = {"a@1.0.0"}}))
        .registerModule(define({.name = "new", .dependencies = {"a"}}));
    // old is pinned to 1.0.0, while new takes the latest a, 2.0.0. Both versions of a are
    // therefore instantiated side by side.
    rt.resolve("old");
    rt.resolve("new");

    // The cascade follows the version that a dependency resolves to, so dropping 2.0.0 takes new
    // along and leaves old.
    EXPECT_THAT(rt.invalidate("a@2.0.0", {.cascade = true}).invalidated, ElementsAre("a@2.0.0", "new@0.0.0"));
    // Dropped modules are resolved again between the checks, so that each cascade has instances to
    // find.
    rt.resolve("new");
    EXPECT_THAT(rt.invalidate("a@1.0.0", {.cascade = true}).invalidated, ElementsAre("a@1.0.0", "old@0.0.0"));
    rt.resolve("old");
    // A bare name addresses both versions, and the cascade then takes the dependents of either.
    EXPECT_THAT(rt.invalidate("a", {.cascade = true}).invalidated,
                ElementsAre("a@1.0.0", "a@2.0.0", "old@0.0.0", "new@0.0.0"));
    // With no instances left the result is empty. That is not an error, in contrast to the unknown
    // version and name below.
    EXPECT_THAT(rt.invalidate("a").invalidated, IsEmpty());

    EXPECT_EQ(errorOf([&] { rt.invalidate("a@3.0.0"); }), "Module not found: a@3.0.0");
    EXPECT_EQ(errorOf([&] { rt.invalidate("zzz"); }), "Module not found: zzz");
}

TEST(Invalidate, NeverSwapHoldsAlsoThroughCascade) {
    EXPECT_THAT(ModuleRuntime::neverSwap(), ElementsAre("signal"));
    ModuleRuntime rt;
    rt.registerModule(define({.name = "base"}))
        .registerModule(define({.name = "signal", .dependencies = {"base"}}))
        .registerModule(define({.name = "ui", .dependencies = {"signal"}}));
    auto ui = rt.resolve("ui");
    const std::string message = "Module \"signal\" is in the never-swap set and cannot be invalidated";

    EXPECT_EQ(errorOf([&] { rt.invalidate("signal"); }), message);
    // signal depends on base, so the cascade would reach it. The refusal has to come before
    // anything is dropped, which the loop below confirms: a partial cascade would leave base
    // without an instance.
    EXPECT_EQ(errorOf([&] { rt.invalidate("base", {.cascade = true}); }), message);
    for (const auto& s : rt.snapshot()) EXPECT_TRUE(s.instantiated) << s.name << " was dropped";
    EXPECT_EQ(rt.resolve("ui"), ui);

    // Dependents of signal may go; signal itself stays.
    EXPECT_THAT(rt.invalidate("ui", {.cascade = true}).invalidated, ElementsAre("ui@0.0.0"));
    // Without cascade the dependents are not visited, so base can go even though signal was built
    // on it.
    EXPECT_THAT(rt.invalidate("base").invalidated, ElementsAre("base@0.0.0"));
}

// ---------------------------------------------------------------- serialize and workers

TEST(Serialize, ListsDependenciesFirstWithPinnedVersions) {
    ModuleRuntime rt;
    rt.registerModule(define({.name = "zip", .version = "1.0.0"}))
        .registerModule(define({.name = "zip", .version = "1.1.0"}))
        .registerModule(define({.name = "xml", .version = "1.0.0"}))
        .registerModule(define({.name = "opc", .dependencies = {"zip", "xml@1.0.0"}}))
        .registerModule(define({.name = "docx", .dependencies = {"opc", "zip@1.0.0", "missing"}}));
    const std::string specifiers[] = {"docx", "xml"};
    auto graph = rt.serialize(specifiers);
    // The walk adds a module after its dependencies. The unpinned zip of opc means the latest,
    // 1.1.0, while docx pins 1.0.0, so both are listed. xml is already there when the second
    // specifier is reached.
    EXPECT_THAT(graph.list, ElementsAre("zip@1.1.0", "xml@1.0.0", "opc@0.0.0", "zip@1.0.0", "docx@0.0.0"));
    ASSERT_EQ(graph.content.size(), 5u);
    // The dependencies in the serialized definitions carry the versions found now, so a later
    // runtime built from them makes the same choice.
    EXPECT_THAT(graph.content[2]->dependencies, ElementsAre("zip@1.1.0", "xml@1.0.0"));
    EXPECT_THAT(graph.content[4]->dependencies, ElementsAre("opc@0.0.0", "zip@1.0.0", "missing@0.0.0"));
    EXPECT_EQ(graph.content[4]->deps.size(), 2u) << "the unregistered dependency is pinned but not listed";

    // A missing dependency is tolerated, but a specifier passed in directly must exist.
    const std::string unknown[] = {"docx", "pdf"};
    EXPECT_EQ(errorOf([&] { rt.serialize(unknown); }), "Module not found: pdf");
}

TEST(Worker, ResolvesModulesInARebuiltRuntimeAndReturnsItsValue) {
    auto calls = counter();
    ModuleRuntime rt;
    rt.registerModule(define({.name = "base", .version = "1.0.0", .calls = calls}))
        .registerModule(define({.name = "base", .version = "2.0.0"}))
        .registerModule(define({.name = "tool", .dependencies = {"base@1.0.0"}}))
        .registerModule(define({.name = "unrelated"}));
    // Building the instance in the parent first brings the counter to 1, so a worker that shared
    // it would leave the count there.
    auto parentBase = rt.resolve("base@1.0.0");

    Worker worker = createWorker(
        rt,
        [](WorkerContext& ctx) {
            Json out = Json::object();
            out.set("libs", static_cast<std::int64_t>(ctx.libs.size()));
            // The entry sees its modules as pairs, the specifier as requested followed by the
            // instance.
            out.set("lib", ctx.libs.at(0).first);
            auto tool = std::dynamic_pointer_cast<Tagged>(ctx.libs.at(0).second);
            out.set("dep", tagOf(tool->deps.at(0)));
            out.set("unrelated", ctx.runtime.has("unrelated"));
            out.set("args", ctx.args);
            // The arguments arrive twice, directly and as "args" in the context of the worker's
            // runtime, where module factories can reach them too.
            out.set("contextArgs", ctx.runtime.context()["args"]);
            return out;
        },
        {.dependencies = {"tool"}, .args = Json(Json::Array{1, "two"})});
    Json result = worker.join();

    EXPECT_EQ(result["libs"], Json(1));
    EXPECT_EQ(result["lib"], Json("tool"));
    EXPECT_EQ(result["dep"], Json("base@1.0.0"));
    EXPECT_EQ(result["unrelated"], Json(false)) << "only the serialized graph travels";
    EXPECT_EQ(result["args"], Json(Json::Array{1, "two"}));
    EXPECT_EQ(result["contextArgs"], result["args"]);
    // The factory and its counter travel with the definition, so both runtimes count on the same
    // atomic: one build in the parent, one in the worker.
    EXPECT_EQ(*calls, 2) << "the worker builds its own instances";
    EXPECT_EQ(rt.resolve("base@1.0.0"), parentBase);
    // The result can be collected once; a second join throws.
    EXPECT_THROW(worker.join(), Error);
}

TEST(Worker, RethrowsTheEntrysFailure) {
    ModuleRuntime rt;
    Worker worker = createWorker(rt, [](WorkerContext&) -> Json {
        // Message, code and context are all set so that the checks below can tell the original
        // error from one that was wrapped or reduced to its text.
        throw Error("entry failed", "test/failure", Json(Json::Object{{"at", 3}}));
    });
    try {
        worker.join();
        FAIL() << "join did not rethrow";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "entry failed");
        EXPECT_EQ(e.code(), "test/failure");
        EXPECT_EQ(e.context()["at"], Json(3));
    }
}

TEST(Worker, FailsEarlyOnUnknownDependenciesAndLateOnFailingFactories) {
    ModuleRuntime rt;
    // An unknown dependency is reported by createWorker itself, so the caller learns of it without
    // a join.
    EXPECT_EQ(errorOf([&] { createWorker(rt, [](WorkerContext&) { return Json(); }, {.dependencies = {"nope"}}); }),
              "Module not found: nope");

    auto failing = std::make_shared<ModuleDefinition>();
    failing->name = "failing";
    failing->factory = [](const FactoryContext&) -> ModulePtr { throw std::runtime_error("factory failed"); };
    rt.registerModule(failing);
    bool ran = false;
    // The factory fails inside the worker, before the entry is called, and the error is kept until
    // join. The flag is captured by reference, so it may be read just after that join.
    Worker worker = createWorker(rt, [&ran](WorkerContext&) { ran = true; return Json(); }, {.dependencies = {"failing"}});
    EXPECT_EQ(errorOf([&] { worker.join(); }), "factory failed");
    EXPECT_FALSE(ran);
}

TEST(Worker, DestructorAndMoveJoinRunningWorkers) {
    ModuleRuntime rt;
    // Both workers may count at the same time, and their entries hold a reference to this
    // variable, so it has to outlive the block in which they are joined.
    std::atomic<int> done = 0;
    {
        Worker a = createWorker(rt, [&done](WorkerContext&) { ++done; return Json(); });
        Worker b = createWorker(rt, [&done](WorkerContext&) { ++done; return Json(); });
        a = std::move(b);  // joins a's thread first
        // The second worker has moved from b to a and now to c, whose destructor joins it at the
        // end of the block.
        Worker c(std::move(a));
    }
    // Both entries must have finished by now: one was joined by the assignment, the other on
    // leaving the block.
    EXPECT_EQ(done, 2);
}

}  // namespace
