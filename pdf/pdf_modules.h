// The PDF modules of the library: the reader (`pdf`), the filter chain
// (`pdfFilterDispatch`), the XMP title reader (`pdfXmpExtended`) and the
// converter to the IR (`radozPdfToIr`).
#pragma once

#include <memory>
#include <vector>

#include "core/formats.h"
#include "fw/module_runtime.h"
#include "pdf/document.h"
#include "pdf/filters.h"
#include "pdf/text_string.h"

namespace qor::pdf {

// The document model the reader hands to converters. From `read` the
// document views the caller's bytes; from `readSource` it keeps the source.
struct PdfModel : core::DocumentModel {
    std::shared_ptr<Document> document;
};

// `pdf`: reads a PDF file with the reader options of ReadOptions::fromJson.
class PdfReaderModule : public core::DocumentReader {
public:
    std::unique_ptr<core::DocumentModel> read(std::span<const std::uint8_t> bytes, const fw::Json& options) override;
    // Through windows of the source (option `sourceWindow`).
    std::unique_ptr<core::DocumentModel> readSource(const std::shared_ptr<fw::ByteSource>& source,
                                                    const fw::Json& options) override;
    std::optional<std::string> title(const core::DocumentModel& model) const override;
};

// `pdfFilterDispatch`: decodes a stream object through its filter chain.
class PdfFilterModule : public fw::Module {
public:
    Decoded decode(const Object& stream, const FilterOptions& options = {}) const { return decodeStream(stream, options); }
};

// `pdfXmpExtended`: the dc:title of an XMP packet.
class PdfXmpModule : public fw::Module {
public:
    std::optional<std::string> title(std::string_view packet) const { return dcTitle(packet); }
};

// `radozPdfToIr`: a read PDF document to the IR, with the options of
// PdfConvertOptions::fromJson; the result carries the coverage record.
class PdfToIrModule : public core::IrConverter {
public:
    core::Conversion convert(const core::DocumentModel& model, const fw::Json& options) override;
};

std::vector<fw::DefinitionPtr> pdfModules();

}  // namespace qor::pdf
