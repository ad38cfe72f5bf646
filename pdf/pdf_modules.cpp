/*
 * Connects the PDF reader and converter to the module runtime. Reading parses the options, opens
 * the document and wraps it in a PdfModel; the title lookup and the converter receive that model
 * as its base type and cast it back to reach the document. pdfModules supplies the definitions
 * whose factories create the modules.
 */
#include "pdf/pdf_modules.h"

#include "pdf/pdf_to_ir.h"

namespace qor::pdf {

std::unique_ptr<core::DocumentModel> PdfReaderModule::read(std::span<const std::uint8_t> bytes,
                                                           const fw::Json& options) {
    auto model = std::make_unique<PdfModel>();
    // A large file is not copied: the caller keeps its bytes for the model.
    model->document = readDocument(bytes, ReadOptions::fromJson(options));
    return model;
}

std::unique_ptr<core::DocumentModel> PdfReaderModule::readSource(const std::shared_ptr<fw::ByteSource>& source,
                                                                 const fw::Json& options) {
    auto model = std::make_unique<PdfModel>();
    model->document = readDocument(source, ReadOptions::fromJson(options));
    return model;
}

// A model of another type simply has no title here, whereas convert throws for it.
std::optional<std::string> PdfReaderModule::title(const core::DocumentModel& model) const {
    const auto* pdf = dynamic_cast<const PdfModel*>(&model);
    return pdf ? pdf->document->title() : std::nullopt;
}

core::Conversion PdfToIrModule::convert(const core::DocumentModel& model, const fw::Json& options) {
    // Options first: a bad one fails before any page is read.
    const PdfConvertOptions parsed = PdfConvertOptions::fromJson(options);
    const auto* pdf = dynamic_cast<const PdfModel*>(&model);
    if (!pdf) throw fw::Error("radoz: the PDF converter needs a PDF document model");
    // The model must hold a document by now; both read methods assign it before returning.
    return pdfToIr(*pdf->document, parsed);
}

// The names "pdf" and "radozPdfToIr" must match readerModule and converterModule in the record
// from pdfFormats.
std::vector<fw::DefinitionPtr> pdfModules() {
    auto filters = fw::makeDefinition("pdfFilterDispatch", {},
                                      [](const fw::FactoryContext&) { return std::make_shared<PdfFilterModule>(); });
    auto xmp = fw::makeDefinition("pdfXmpExtended", {},
                                  [](const fw::FactoryContext&) { return std::make_shared<PdfXmpModule>(); });
    // The filter and XMP definitions are made first because the reader's definition takes them as
    // its second argument.
    auto reader = fw::makeDefinition("pdf", {filters, xmp},
                                     [](const fw::FactoryContext&) { return std::make_shared<PdfReaderModule>(); });
    auto converter = fw::makeDefinition("radozPdfToIr", {},
                                        [](const fw::FactoryContext&) { return std::make_shared<PdfToIrModule>(); });
    return {filters, xmp, reader, converter};
}

}  // namespace qor::pdf
