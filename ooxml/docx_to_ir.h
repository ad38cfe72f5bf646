// The conversion of a DOCX document model to the IR: headings, paragraphs,
// nested lists, block quotes, code blocks, rules, tables, emphasis, code
// runs, links and pictures, with the losses met on the way. The option
// `include` adds "toc" (tables of contents as plain paragraphs) and "layout"
// (alignment, page breaks, run formatting, page fields, notes, headers,
// footers and the page).
#pragma once

#include "core/formats.h"
#include "ooxml/docx_model.h"

namespace qor::ooxml::docx {

// Deepest list level converted; Word itself uses levels 0 to 8, and a deeper
// level would nest one empty list per level (a hostile ilvl of 10^9).
inline constexpr std::int64_t kMaxListLevel = 8;
// Notes placed inside notes, at most this deep; a longer chain of references
// is reported unresolved instead of recursing through it.
inline constexpr std::size_t kMaxNoteNesting = 8;

// Fails with "radoz: bad docx include" when `include` is not a list of
// distinct texts, each "toc" or "layout".
core::Conversion docxToIr(const DocxModel& model, const fw::Json& options = fw::Json::object());
// The same on a model the caller gives up: its body's blocks are freed as
// they are converted, so the body and its IR are never both whole in memory.
// The rest of the model (properties, styles, notes, parts) stays as it was.
core::Conversion docxToIr(DocxModel&& model, const fw::Json& options = fw::Json::object());

}  // namespace qor::ooxml::docx
