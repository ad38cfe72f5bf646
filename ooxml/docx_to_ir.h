// The conversion of a DOCX document model to the IR: headings, paragraphs,
// nested lists, block quotes, code blocks, rules, tables, emphasis, code
// runs, links and pictures, with the losses met on the way. The option
// `include` adds "toc" (tables of contents as plain paragraphs) and "layout"
// (alignment, page breaks, run formatting, page fields, notes, headers,
// footers and the page).
#pragma once

#include "core/formats.h"
#include "ooxml/docx_model.h"
#include "ooxml/limits.h"

namespace qor::ooxml::docx {


// Fails with "radoz: bad docx include" when `include` is not a list of
// distinct texts, each "toc" or "layout".
core::Conversion docxToIr(const DocxModel& model, const fw::Json& options = fw::Json::object());
// The same on a model the caller gives up: its body's blocks are freed as
// they are converted, so the body and its IR are never both whole in memory.
// The rest of the model (properties, styles, notes, parts) stays as it was.
core::Conversion docxToIr(DocxModel&& model, const fw::Json& options = fw::Json::object());
// The same, handing each top-level block to `sink` once it is final instead
// of keeping it (the document returned has no children), and reading a body
// the reader left pending (readDocxDeferred) as it goes: a block's model
// and IR live only while it is converted and written. The model's body is
// empty afterwards.
core::Conversion docxToIr(DocxModel& model, const fw::Json& options, const core::BlockSink& sink);

}  // namespace qor::ooxml::docx
