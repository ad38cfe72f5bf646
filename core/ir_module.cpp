#include "core/ir_module.h"

#include <memory>

namespace qor::core {

fw::DefinitionPtr irModuleDefinition() {
    static const fw::DefinitionPtr definition = [] {
        auto def = std::make_shared<fw::ModuleDefinition>();
        def->name = "radozIr";
        def->factory = [](const fw::FactoryContext&) -> fw::ModulePtr { return std::make_shared<IrModule>(); };
        return fw::DefinitionPtr(std::move(def));
    }();
    return definition;
}

}  // namespace qor::core
