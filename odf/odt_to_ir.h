// An OpenDocument text document to the IR: paragraphs, headings with their
// outline numbering, lists with task boxes, tables, links, the four
// character flags, pictures with their bytes, and the preformatted,
// quotation and horizontal-line paragraph styles as code blocks, quotations
// and rules. Everything else is dropped or flattened to text, each with a
// loss in the order met.
#pragma once

#include "core/formats.h"
#include "fw/json.h"
#include "odf/odt_reader.h"

namespace qor::odf {

// Most copies one table:number-rows-repeated or -columns-repeated makes;
// larger counts are capped with the loss "table/repeat-capped".
inline constexpr std::uint64_t kMaxTableRepeat = 1000;
// Most cells one table expands to; the rows past it are dropped with the
// loss "table/truncated".
inline constexpr std::uint64_t kMaxTableCells = 100000;

// `options` may hold `include`: distinct names from {"toc"} (keep the table
// of contents as paragraphs). Any other value fails with "radoz: bad odt include".
core::Conversion odtToIr(const TextDocument& document, const fw::Json& options = fw::Json::object());
// The same for a caller that gives the document up: each body block is freed
// once converted, so that the model and the IR are not both whole in memory.
core::Conversion odtToIrOwned(TextDocument&& document, const fw::Json& options = fw::Json::object());
// The same, handing each top-level block to `sink` once it is final instead
// of keeping it (the document returned has no children), and reading a body
// the reader left pending (readOdtDeferred) as it goes. The document's body
// is empty afterwards.
core::Conversion odtToIr(TextDocument& document, const fw::Json& options, const core::BlockSink& sink);

}  // namespace qor::odf
