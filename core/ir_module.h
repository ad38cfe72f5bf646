// The module `radozIr`: the IR schema and its operations as a
// module instance. It has no dependencies and, as a format-level module, no
// version or type.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/ir.h"
#include "fw/module_runtime.h"

namespace qor::core {

class IrModule : public fw::Module {
public:
    std::string_view irVersion() const { return IR_VERSION; }
    const std::vector<std::string>& kinds() const { return irKinds(); }
    bool isBlockKind(std::string_view kind) const { return core::isBlockKind(kind); }
    bool isInlineKind(std::string_view kind) const { return core::isInlineKind(kind); }
    bool isContainerKind(std::string_view kind) const { return core::isContainerKind(kind); }

    Json node(std::string_view kind, const Json& props = Json::object(), Json::Array children = {}) const {
        return core::node(kind, props, std::move(children));
    }
    Json doc(Json::Array blocks, const Json& props = Json::object()) const {
        return core::doc(std::move(blocks), props);
    }
    void walk(const Json& root, const IrVisitor& visitor) const { core::walk(root, visitor); }
    IrValidation validate(const Json& root) const { return core::validate(root); }
    Json withFieldsAsRuns(const Json& tree) const { return core::withFieldsAsRuns(tree); }
    NotesRemoved withoutNotes(const Json& tree) const { return core::withoutNotes(tree); }

    Json readIrJson(std::string_view text) const { return core::readIrJson(text); }
    std::string writeIrJson(const Json& ir, int indent = 0) const { return core::writeIrJson(ir, indent); }
    Json withBinaryEscapes(const Json& tree) const { return core::withBinaryEscapes(tree); }
};

// The definition of `radozIr`.
fw::DefinitionPtr irModuleDefinition();

}  // namespace qor::core
