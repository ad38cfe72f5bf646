// Errors of the font tables and CMap readers. Every failure is one of the
// three concrete classes with a slash-separated code beginning "fonts/"
// ("fonts/tou-odd-hex", "fonts/unknown-encoding"). Font dictionaries and
// encodings that do not type raise the reader's own PdfError instead.
#pragma once

#include "fw/error.h"

namespace qor::pdf::fonts {

using FontError = fw::ErrorFamily<"FontError">;
// The input is malformed or breaks a limit.
using ParseError = fw::FamilyError<FontError, "ParseError">;
// Writing output failed.
using RenderError = fw::FamilyError<FontError, "RenderError">;
// A caller broke the interface (an unknown table name, wrong input).
using ContractError = fw::FamilyError<FontError, "ContractError">;

}  // namespace qor::pdf::fonts
