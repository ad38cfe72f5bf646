#include "fw/hash_modules.h"

namespace qor::fw {

std::vector<DefinitionPtr> hashModules() {
    auto sha256 = std::make_shared<ModuleDefinition>();
    sha256->name = "sha256";
    sha256->version = "1.0.0";
    sha256->type = "fw.crypto.hash";
    sha256->factory = [](const FactoryContext&) { return std::make_shared<Sha256Module>(); };
    return {sha256};
}

}  // namespace qor::fw
