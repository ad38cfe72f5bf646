// The seven compression module definitions: names, versions, types and
// dependencies, and factories that build working instances from their
// dependencies' instances.
#include "fw/compression_modules.h"

#include <gtest/gtest.h>

#include <map>

#include "fw/tests/compress_test_util.h"

namespace {

using namespace qor::fw;
using namespace qor::fw::testing;

// Entries are compared by position, so the order of the list is checked too. The tests below rely
// on it: they build in list order and pick zlib as entry 6 or as the last one.
TEST(CompressionModules, Definitions) {
    const auto defs = compressionModules();
    struct Expected {
        const char* name;
        const char* type;
        std::vector<std::string> deps;
    };
    const Expected expected[] = {
        {"bitstream", "fw.io.compress", {}},
        {"huffman", "fw.io.compress", {"bitstream"}},
        {"lz77", "fw.io.compress", {}},
        {"deflate", "fw.io.compress", {"bitstream", "huffman", "lz77"}},
        {"crc32", "fw.io.calc", {}},
        {"adler32", "fw.io.calc", {}},
        {"zlib", "fw.io.compress", {"deflate", "adler32"}},
    };
    // This has to stop the test on a mismatch, because the loop uses the same index for both
    // lists.
    ASSERT_EQ(defs.size(), std::size(expected));
    for (std::size_t i = 0; i < defs.size(); ++i) {
        EXPECT_EQ(defs[i]->name, expected[i].name);
        EXPECT_EQ(defs[i]->version, "1.0.0");
        EXPECT_EQ(defs[i]->type, expected[i].type);
        EXPECT_EQ(defs[i]->dependencies, expected[i].deps);
        // The names in dependencies and the definitions in deps must match one for one, in the
        // same order.
        ASSERT_EQ(defs[i]->deps.size(), expected[i].deps.size());
        for (std::size_t k = 0; k < defs[i]->deps.size(); ++k) EXPECT_EQ(defs[i]->deps[k]->name, expected[i].deps[k]);
        EXPECT_TRUE(defs[i]->factory);
    }
}

// Builds every instance after its dependencies, as a runtime does.
TEST(CompressionModules, FactoriesBuildWorkingInstances) {
    // Nothing is registered on this runtime; it only completes the factory context, while the
    // instances are kept in built.
    ModuleRuntime runtime;
    std::map<std::string, ModulePtr> built;
    for (const auto& def : compressionModules()) {
        std::vector<ModulePtr> deps;
        // at() throws for a name not built yet, so the test fails if a definition comes before one
        // of its dependencies.
        for (const auto& name : def->dependencies) deps.push_back(built.at(name));
        built[def->name] = def->factory(FactoryContext{deps, runtime});
        ASSERT_TRUE(built[def->name]) << def->name;
    }
    const Bytes data = textOfSize(sampleText(), 20000, 1);
    // A cast gives null if a factory built another type; the combined check below stops the test
    // before any of these pointers is used.
    auto deflate = std::dynamic_pointer_cast<DeflateModule>(built["deflate"]);
    auto zlib = std::dynamic_pointer_cast<ZlibModule>(built["zlib"]);
    auto crc = std::dynamic_pointer_cast<Crc32Module>(built["crc32"]);
    auto adler = std::dynamic_pointer_cast<Adler32Module>(built["adler32"]);
    auto bits = std::dynamic_pointer_cast<BitstreamModule>(built["bitstream"]);
    auto huff = std::dynamic_pointer_cast<HuffmanModule>(built["huffman"]);
    auto lz = std::dynamic_pointer_cast<Lz77Module>(built["lz77"]);
    ASSERT_TRUE(deflate && zlib && crc && adler && bits && huff && lz);
    EXPECT_EQ(deflate->inflateSync(deflate->deflateSync(data)), data);
    EXPECT_EQ(zlib->unzlibSync(zlib->zlibSync(data)), data);
    EXPECT_EQ(crc->create().append(data).get(), crc32(data));
    EXPECT_EQ(adler->create().append(data).get(), adler32(data));
    // Reversing 15 bits moves bit 0 to bit 14, so the entry for 1 is 0x4000.
    EXPECT_EQ(bits->rev()[1], 0x4000);
    EXPECT_EQ(huff->buildTree(std::vector<std::uint32_t>{1, 1}, 15).l, 1);
    EXPECT_EQ(lz->DEFAULT.minMatch, 4);
    Bytes out;
    // Output may arrive in several pieces, so the callback appends. It holds out by reference,
    // which is why out is declared before the stream.
    auto stream = deflate->inflateStream({}, [&](std::span<const std::uint8_t> b, bool) { out.insert(out.end(), b.begin(), b.end()); });
    stream.push(deflate->deflateSync(data), true);
    EXPECT_EQ(out, data);

    // A factory given a dependency of the wrong type fails.
    std::vector<ModulePtr> wrong = {built["lz77"], built["adler32"]};
    // Entry 6 is zlib, which expects deflate and then adler32. The second instance is right, so
    // the lz77 module in the first place is what must be refused.
    EXPECT_THROW(compressionModules()[6]->factory(FactoryContext{wrong, runtime}), Error);
}

// Registered on a runtime, each module resolves once, after its dependencies,
// and is shared by its dependents.
TEST(CompressionModules, RegisterAndResolve) {
    ModuleRuntime runtime;
    const auto defs = compressionModules();
    runtime.registerAll(defs);
    for (const auto& def : defs) EXPECT_TRUE(runtime.has(def->name, "1.0.0")) << def->name;
    // Modules can be asked for by name alone or as name@version; both forms are used here.
    auto zlib = runtime.resolveAs<ZlibModule>("zlib");
    auto deflate = runtime.resolveAs<DeflateModule>("deflate@1.0.0");
    // A second request must return the same instance, not an equal new one.
    EXPECT_EQ(runtime.resolveAs<ZlibModule>("zlib"), zlib);
    const Bytes data = textOfSize(sampleText(), 5000, 2);
    // The zlib frame is itself compressed as raw DEFLATE, then both layers are undone in reverse
    // order, so the two modules have to work on each other's output.
    EXPECT_EQ(zlib->unzlibSync(deflate->inflateSync(deflate->deflateSync(zlib->zlibSync(data)))), data);
    EXPECT_EQ(runtime.resolveAs<Crc32Module>("crc32")->compute(data), crc32(data));

    ModuleFilter calc;
    calc.type = "fw.io.calc";
    std::vector<std::string> names;
    for (const auto& d : runtime.list(calc)) names.push_back(d->name);
    // The filter keeps just the two checksum modules, in the order in which they were registered.
    EXPECT_EQ(names, (std::vector<std::string>{"crc32", "adler32"}));

    // Registering zlib deeply brings in everything below it.
    ModuleRuntime deep;
    // The last definition is zlib. Its direct dependencies are deflate and adler32; bitstream,
    // huffman and lz77 come in through deflate.
    deep.registerDeep(defs.back());
    for (const char* name : {"bitstream", "huffman", "lz77", "deflate", "adler32", "zlib"}) EXPECT_TRUE(deep.has(name));
    // crc32 is in the same list of definitions, but nothing below zlib depends on it, so its
    // absence shows that only dependencies were followed.
    EXPECT_FALSE(deep.has("crc32"));
    EXPECT_TRUE(deep.resolveAs<ZlibModule>("zlib"));
}

}  // namespace
