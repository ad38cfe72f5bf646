/*
 * Builds a fresh list of definitions that pair each hash or cipher module's name and type with a
 * factory for its class.
 */
#include "fw/hash_modules.h"

namespace qor::fw {

namespace {

template <class Instance>
DefinitionPtr foundation(const char* name, const char* type) {
    auto definition = std::make_shared<ModuleDefinition>();
    definition->name = name;
    definition->version = "1.0.0";
    definition->type = type;
    // Ignores the context and captures nothing, so each call makes a new Instance, which must be
    // default-constructible.
    definition->factory = [](const FactoryContext&) { return std::make_shared<Instance>(); };
    return definition;
}

}  // namespace

std::vector<DefinitionPtr> hashModules() {
    // Only the template argument ties a name to its class.
    return {foundation<Sha256Module>("sha256", "fw.crypto.hash"), foundation<Sha384Module>("sha384", "fw.crypto.hash"),
            foundation<Sha512Module>("sha512", "fw.crypto.hash"), foundation<AesModule>("aes", "fw.crypto.cipher"),
            foundation<CbcModule>("cbc", "fw.crypto.mode")};
}

}  // namespace qor::fw
