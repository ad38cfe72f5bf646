// The Markdown engine's error family. Every failure the engine raises is an
// MdError carrying a stable code such as "md/limit-exceeded".
#pragma once

#include <exception>
#include <string>

#include "fw/error.h"

namespace qor::md {

using MdError = fw::ErrorFamily<"MdError">;
using ParseError = fw::FamilyError<MdError, "ParseError">;
using RenderError = fw::FamilyError<MdError, "RenderError">;
using ContractError = fw::FamilyError<MdError, "ContractError">;

// A parse limit was passed: "md.parse: {what} exceeded limit ({limit})".
[[noreturn]] inline void limitExceeded(const char* what, const char* kind, std::size_t limit) {
    throw ContractError(std::string("md.parse: ") + what + " exceeded limit (" + std::to_string(limit) + ")",
                        "md/limit-exceeded", fw::Json(fw::Json::Object{{"kind", kind}, {"limit", limit}}));
}

inline bool isMdError(const std::exception& e) { return fw::isErrorOf<MdError>(e); }

}  // namespace qor::md
