// Errors of the Office Open XML readers. Every reader raises one of the three
// concrete classes with a slash-separated code of area and name
// ("opc/zip-bomb", "docx/missing-body").
#pragma once

#include "fw/error.h"

namespace qor::ooxml {

using OoxmlError = fw::ErrorFamily<"OoxmlError">;
// The input is malformed or breaks a limit.
using ParseError = fw::FamilyError<OoxmlError, "ParseError">;
// Writing a package failed.
using RenderError = fw::FamilyError<OoxmlError, "RenderError">;
// A caller broke the interface (bad options, wrong input type).
using ContractError = fw::FamilyError<OoxmlError, "ContractError">;

}  // namespace qor::ooxml
