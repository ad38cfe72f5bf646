// Errors of the OpenDocument readers. Every failure is one of the three
// concrete classes with a slash-separated code ("odf/parse-error/pkg",
// "odf/contract-error/odt") and a message that starts with the facility's
// name ("pkg: ...", "odt: ...").
#pragma once

#include <exception>

#include "fw/error.h"

namespace qor::odf {

using OdfError = fw::ErrorFamily<"OdfError">;
// The input is malformed or breaks a limit.
using ParseError = fw::FamilyError<OdfError, "ParseError">;
// Writing a package failed.
using RenderError = fw::FamilyError<OdfError, "RenderError">;
// A caller broke the interface (bad options, wrong input type).
using ContractError = fw::FamilyError<OdfError, "ContractError">;

inline bool isOdfError(const std::exception& error) { return dynamic_cast<const OdfError*>(&error) != nullptr; }

}  // namespace qor::odf
