// Module definitions of the hashes.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "fw/module_runtime.h"
#include "fw/sha256.h"

namespace qor::fw {

// Instance of `sha256`.
class Sha256Module : public Module {
public:
    Sha256::Digest hash(std::span<const std::uint8_t> bytes) const { return Sha256::hash(bytes); }
    std::string hex(std::span<const std::uint8_t> bytes) const { return sha256Hex(bytes); }
};

std::vector<DefinitionPtr> hashModules();

}  // namespace qor::fw
