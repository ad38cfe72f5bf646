// What every conversion target checks of its product: the IR it made must
// pass the validator, else the run stops as a finding, with the first error.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "core/ir.h"

namespace qor::fuzz {

inline void requireValidIr(const core::Json& ir) {
    core::IrValidation validation = core::validate(ir);
    if (validation.ok) return;
    const core::IrValidationError& first = validation.errors.front();
    std::fprintf(stderr, "invalid IR (%zu errors): %s: %s (%s)\n", validation.errors.size(), first.path.c_str(),
                 first.message.c_str(), first.code.c_str());
    std::abort();
}

}  // namespace qor::fuzz
