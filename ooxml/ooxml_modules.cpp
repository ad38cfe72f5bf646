#include "ooxml/ooxml_modules.h"

#include "ooxml/docx_reader.h"
#include "ooxml/docx_to_ir.h"
#include "ooxml/opc_properties.h"

namespace qor::ooxml {

namespace {

const docx::DocxModel& asDocx(const core::DocumentModel& model) {
    const auto* docx = dynamic_cast<const docx::DocxModel*>(&model);
    if (!docx) throw fw::Error("radoz: the DOCX converter needs a DOCX document model");
    return *docx;
}

}  // namespace

std::unique_ptr<core::DocumentModel> DocxReaderModule::read(std::span<const std::uint8_t> bytes,
                                                            const fw::Json& options) {
    return docx::readDocx(bytes, docx::ReadOptions::fromJson(options));
}

std::optional<std::string> DocxReaderModule::title(const core::DocumentModel& model) const {
    fw::Json title = readCoreProperties(*asDocx(model).package)["title"];
    if (!title.isString()) return std::nullopt;
    return title.asString();
}

core::Conversion DocxToIrModule::convert(const core::DocumentModel& model, const fw::Json& options) {
    return docx::docxToIr(asDocx(model), options);
}

core::Conversion DocxToIrModule::convertOwned(std::unique_ptr<core::DocumentModel> model, const fw::Json& options) {
    auto* docx = dynamic_cast<docx::DocxModel*>(model.get());
    if (!docx) return convert(*model, options);  // which refuses it
    // The model is ours alone: its body is freed as it is converted.
    return docx::docxToIr(std::move(*docx), options);
}

std::vector<fw::DefinitionPtr> ooxmlModules() {
    auto package = fw::makeDefinition("opcPackage", {},
                                      [](const fw::FactoryContext&) { return std::make_shared<OpcPackageModule>(); });
    auto reader = fw::makeDefinition("docx", {package},
                                     [](const fw::FactoryContext&) { return std::make_shared<DocxReaderModule>(); });
    auto converter = fw::makeDefinition("radozDocxToIr", {},
                                        [](const fw::FactoryContext&) { return std::make_shared<DocxToIrModule>(); });
    return {package, reader, converter};
}

}  // namespace qor::ooxml
