// A PDF document to the IR: blocks from the structure tree when the file is
// tagged, from the positions of the page text otherwise (with headings,
// tables and running lines guessed as asked), an `hr` between pages, and a
// coverage record of the text the pages drew and what of it decoded.
#pragma once

#include <optional>
#include <vector>

#include "core/formats.h"
#include "pdf/layout_running.h"
#include "pdf/pdf_convert_options.h"
#include "pdf/struct_outline.h"

namespace qor::pdf {

// What the conversion needs of a document, read and extracted.
struct ExtractedDocument {
    std::optional<StructOutline> outline;  // none: untagged
    std::vector<PageExtraction> pages;
    std::vector<MediaBox> mediaBoxes;  // one per page
    std::vector<Loss> documentLosses;  // the reader's
};

// How each page is extracted for these options, tagged or not.
ExtractOptions extractOptionsFor(const PdfConvertOptions& options, bool tagged);

// The IR, the losses (the document's, translated, then the conversion's in
// the order met) and the coverage (`pages`: each page's `operators`,
// `decoded`, `undecodable`; `total`: their sums; `tagged`).
core::Conversion convertExtracted(ExtractedDocument document, const PdfConvertOptions& options);

// Reads the structure outline, extracts every page and converts them.
core::Conversion pdfToIr(Document& document, const PdfConvertOptions& options);

// The reader's losses as conversion losses.
std::vector<core::Loss> translateDocumentLosses(const std::vector<Loss>& losses);

}  // namespace qor::pdf
