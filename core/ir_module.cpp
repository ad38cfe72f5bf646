/*
 * Builds the module's definition on the first call and returns that same one ever after.
 */
#include "core/ir_module.h"

#include <memory>

namespace qor::core {

fw::DefinitionPtr irModuleDefinition() {
    static const fw::DefinitionPtr definition =
        fw::makeDefinition("radozIr", {}, [](const fw::FactoryContext&) { return std::make_shared<IrModule>(); });
    return definition;
}

}  // namespace qor::core
