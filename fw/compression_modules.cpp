/*
 * Describes the compression facilities as module definitions, each holding a name, a type, its
 * dependencies and a factory that builds the instance from the dependencies already made.
 */
#include "fw/compression_modules.h"

namespace qor::fw {

namespace {

DefinitionPtr define(std::string name, std::string type, std::vector<DefinitionPtr> deps, ModuleFactory factory) {
    auto def = std::make_shared<ModuleDefinition>();
    def->name = std::move(name);
    def->version = "1.0.0";
    def->type = std::move(type);
    // Copies the names out before deps is moved from on the next line; entries must not be null.
    for (const auto& d : deps) def->dependencies.push_back(d->name);
    def->deps = std::move(deps);
    def->factory = std::move(factory);
    return def;
}

}  // namespace

// The index given to ctx.dep is the position in the dependency list of the same define call, so
// reordering a list means changing its factory: in deflate, 0 is bitstream, 1 huffman and 2 lz77.
// Definitions are shared pointers, so dependents refer to the same objects that are returned.
std::vector<DefinitionPtr> compressionModules() {
    const std::string compress = "fw.io.compress", calc = "fw.io.calc";
    auto bitstream = define("bitstream", compress, {}, [](const FactoryContext&) {
        return std::make_shared<BitstreamModule>();
    });
    auto huffman = define("huffman", compress, {bitstream}, [](const FactoryContext& ctx) {
        return std::make_shared<HuffmanModule>(ctx.dep<BitstreamModule>(0));
    });
    auto lz77 = define("lz77", compress, {}, [](const FactoryContext&) { return std::make_shared<Lz77Module>(); });
    auto deflate = define("deflate", compress, {bitstream, huffman, lz77}, [](const FactoryContext& ctx) {
        return std::make_shared<DeflateModule>(ctx.dep<BitstreamModule>(0), ctx.dep<HuffmanModule>(1),
                                               ctx.dep<Lz77Module>(2));
    });
    auto crc = define("crc32", calc, {}, [](const FactoryContext&) { return std::make_shared<Crc32Module>(); });
    auto adler = define("adler32", calc, {}, [](const FactoryContext&) { return std::make_shared<Adler32Module>(); });
    auto zlib = define("zlib", compress, {deflate, adler}, [](const FactoryContext& ctx) {
        return std::make_shared<ZlibModule>(ctx.dep<DeflateModule>(0), ctx.dep<Adler32Module>(1));
    });
    return {bitstream, huffman, lz77, deflate, crc, adler, zlib};
}

}  // namespace qor::fw
