/*
 * Adapts the DOCX, XLSX and PPTX readers and converters to the library's module interfaces. A
 * reader module turns bytes and JSON options into a model handed out as the base
 * `core::DocumentModel`; the matching converter module recovers the concrete type with a checked
 * cast and passes it to the format's own conversion function. The classes add no fields of their
 * own, so what a conversion needs travels in the model and the options. `ooxmlModules` at the end
 * builds the definitions through which the modules are registered.
 */
#include "ooxml/ooxml_modules.h"

#include "ooxml/docx_reader.h"
#include "ooxml/docx_to_ir.h"
#include "ooxml/opc_properties.h"
#include "ooxml/pptx_reader.h"
#include "ooxml/pptx_to_ir.h"
#include "ooxml/xlsx_reader.h"
#include "ooxml/xlsx_to_ir.h"

namespace qor::ooxml {

namespace {

// Casts through a pointer so that a model of another format, say an `XlsxModel`, gives null and
// the `fw::Error` below instead of `std::bad_cast`. The reference returned points into `model` and
// lives no longer than it does.
const docx::DocxModel& asDocx(const core::DocumentModel& model) {
    const auto* docx = dynamic_cast<const docx::DocxModel*>(&model);
    if (!docx) throw fw::Error("radoz: the DOCX converter needs a DOCX document model");
    return *docx;
}

const xlsx::XlsxModel& asXlsx(const core::DocumentModel& model) {
    const auto* xlsx = dynamic_cast<const xlsx::XlsxModel*>(&model);
    if (!xlsx) throw fw::Error("radoz: the XLSX converter needs an XLSX workbook model");
    return *xlsx;
}

const pptx::PptxModel& asPptx(const core::DocumentModel& model) {
    const auto* pptx = dynamic_cast<const pptx::PptxModel*>(&model);
    if (!pptx) throw fw::Error("radoz: the PPTX converter needs a PPTX presentation model");
    return *pptx;
}

// The title as stored in the core properties. A value that is not a string counts as no title,
// while an empty string is returned as it is.
std::optional<std::string> coreTitle(const Package& package) {
    // Held by value, because the properties record may be a temporary that ends with this
    // statement.
    fw::Json title = readCoreProperties(package)["title"];
    if (!title.isString()) return std::nullopt;
    return title.asString();
}

}  // namespace

std::unique_ptr<core::DocumentModel> DocxReaderModule::read(std::span<const std::uint8_t> bytes,
                                                            const fw::Json& options) {
    return docx::readDocx(bytes, docx::ReadOptions::fromJson(options));
}

std::unique_ptr<core::DocumentModel> DocxReaderModule::readForStreaming(std::span<const std::uint8_t> bytes,
                                                                        const fw::Json& options) {
    return docx::readDocxDeferred(bytes, docx::ReadOptions::fromJson(options));
}

// Needs a model whose `package` is set, since it is dereferenced here.
std::optional<std::string> DocxReaderModule::title(const core::DocumentModel& model) const {
    return coreTitle(*asDocx(model).package);
}

core::Conversion DocxToIrModule::convert(const core::DocumentModel& model, const fw::Json& options) {
    return docx::docxToIr(asDocx(model), options);
}

// The cast only borrows the pointer: `model` keeps ownership and destroys what is left of the
// document on return.
core::Conversion DocxToIrModule::convertOwned(std::unique_ptr<core::DocumentModel> model, const fw::Json& options) {
    auto* docx = dynamic_cast<docx::DocxModel*>(model.get());
    if (!docx) return convert(*model, options);  // which refuses it
    // The model is ours alone: its body is freed as it is converted.
    return docx::docxToIr(std::move(*docx), options);
}

core::Conversion DocxToIrModule::convertStreamed(std::unique_ptr<core::DocumentModel> model, const fw::Json& options,
                                                 const core::BlockSink& sink) {
    auto* docx = dynamic_cast<docx::DocxModel*>(model.get());
    // `asDocx` throws inside `convert`, so a wrong model never reaches `sink`.
    if (!docx) return convert(*model, options);  // which refuses it
    // Passed as an lvalue, since the streaming overload takes a non-const reference and empties
    // the body itself. `model` stays alive until the last block has been written.
    return docx::docxToIr(*docx, options, sink);
}

std::unique_ptr<core::DocumentModel> XlsxReaderModule::read(std::span<const std::uint8_t> bytes,
                                                            const fw::Json& options) {
    return xlsx::readXlsx(bytes, xlsx::ReadOptions::fromJson(options));
}

std::optional<std::string> XlsxReaderModule::title(const core::DocumentModel& model) const {
    return coreTitle(*asXlsx(model).package);
}

core::Conversion XlsxToIrModule::convert(const core::DocumentModel& model, const fw::Json& options) {
    return xlsx::xlsxToIr(asXlsx(model), options);
}

core::Conversion XlsxToIrModule::convertOwned(std::unique_ptr<core::DocumentModel> model, const fw::Json& options) {
    auto* workbook = dynamic_cast<xlsx::XlsxModel*>(model.get());
    if (!workbook) return convert(*model, options);  // which refuses it
    // The model is ours alone: each sheet's cells are freed once converted.
    return xlsx::xlsxToIr(std::move(*workbook), options);
}

std::unique_ptr<core::DocumentModel> PptxReaderModule::read(std::span<const std::uint8_t> bytes,
                                                            const fw::Json& options) {
    return pptx::readPptx(bytes, pptx::ReadOptions::fromJson(options));
}

std::optional<std::string> PptxReaderModule::title(const core::DocumentModel& model) const {
    return coreTitle(*asPptx(model).package);
}

// This converter overrides only `convert`, so owned and streamed conversions of a presentation
// take the base class's route.
core::Conversion PptxToIrModule::convert(const core::DocumentModel& model, const fw::Json& options) {
    return pptx::pptxToIr(asPptx(model), options);
}

// The three readers name the same `package` definition as their dependency, while the converters
// name none: they work on a finished model.
std::vector<fw::DefinitionPtr> ooxmlModules() {
    auto package = fw::makeDefinition("opcPackage", {},
                                      [](const fw::FactoryContext&) { return std::make_shared<OpcPackageModule>(); });
    auto reader = fw::makeDefinition("docx", {package},
                                     [](const fw::FactoryContext&) { return std::make_shared<DocxReaderModule>(); });
    auto converter = fw::makeDefinition("radozDocxToIr", {},
                                        [](const fw::FactoryContext&) { return std::make_shared<DocxToIrModule>(); });
    auto xlsxReader = fw::makeDefinition(
        "xlsx", {package}, [](const fw::FactoryContext&) { return std::make_shared<XlsxReaderModule>(); });
    auto xlsxConverter = fw::makeDefinition(
        "radozXlsxToIr", {}, [](const fw::FactoryContext&) { return std::make_shared<XlsxToIrModule>(); });
    auto pptxReader = fw::makeDefinition(
        "pptx", {package}, [](const fw::FactoryContext&) { return std::make_shared<PptxReaderModule>(); });
    auto pptxConverter = fw::makeDefinition(
        "radozPptxToIr", {}, [](const fw::FactoryContext&) { return std::make_shared<PptxToIrModule>(); });
    // `package` must stay ahead of the readers that depend on it, as the list promises
    // dependencies first.
    return {package, reader, converter, xlsxReader, xlsxConverter, pptxReader, pptxConverter};
}

}  // namespace qor::ooxml
