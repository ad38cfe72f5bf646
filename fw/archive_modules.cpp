/*
 * Builds the runtime definitions of the zip, xml and utf8 modules. archiveModules fetches the
 * compression definitions once, picks the two that zip needs by name and passes them to define,
 * which records each dependency both as a name and as a definition.
 */
#include "fw/archive_modules.h"

#include "fw/compression_modules.h"

namespace qor::fw {
namespace {

template <class Instance>
DefinitionPtr define(const char* name, const char* type, std::vector<DefinitionPtr> deps) {
    auto definition = std::make_shared<ModuleDefinition>();
    definition->name = name;
    definition->version = "1.0.0";
    definition->type = type;
    // The names are copied first, since deps is moved from right after.
    for (const auto& dep : deps) definition->dependencies.push_back(dep->name);
    definition->deps = std::move(deps);
    definition->factory = [](const FactoryContext&) -> ModulePtr { return std::make_shared<Instance>(); };
    return definition;
}

DefinitionPtr compressionModule(const std::vector<DefinitionPtr>& all, std::string_view name) {
    for (const auto& definition : all)
        if (definition->name == name) return definition;
    // A missing dependency fails here, while the list is being built.
    throw Error("Module \"" + std::string(name) + "\" is not among the compression modules");
}

}  // namespace

std::vector<DefinitionPtr> archiveModules() {
    const auto compression = compressionModules();
    return {
        define<ZipModule>("zip", "fw.io.compress",
                          {compressionModule(compression, "deflate"), compressionModule(compression, "crc32")}),
        define<XmlModule>("xml", "fw.io.codec", {}),
        define<Utf8Module>("utf8", "fw.io.codec", {}),
    };
}

}  // namespace qor::fw
