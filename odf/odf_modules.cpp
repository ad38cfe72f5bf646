#include "odf/odf_modules.h"

#include "odf/odt_reader.h"
#include "odf/odt_to_ir.h"

namespace qor::odf {

namespace {

const TextDocument& asText(const core::DocumentModel& model) {
    const auto* text = dynamic_cast<const TextDocument*>(&model);
    if (!text) throw fw::Error("radoz: the ODT converter needs an ODT document model");
    return *text;
}

}  // namespace

std::unique_ptr<core::DocumentModel> OdtReaderModule::read(std::span<const std::uint8_t> bytes,
                                                           const fw::Json& options) {
    return readOdt(bytes, OdtReadOptions::fromJson(options));
}

std::optional<std::string> OdtReaderModule::title(const core::DocumentModel& model) const {
    const auto& meta = asText(model).opened.meta;
    return meta ? meta->title : std::nullopt;
}

core::Conversion OdtToIrModule::convert(const core::DocumentModel& model, const fw::Json& options) {
    return odtToIr(asText(model), options);
}

core::Conversion OdtToIrModule::convertOwned(std::unique_ptr<core::DocumentModel> model, const fw::Json& options) {
    auto* text = dynamic_cast<TextDocument*>(model.get());
    if (!text) return convert(*model, options);  // which refuses it
    // The model is ours alone: its blocks are freed as they are converted.
    return odtToIrOwned(std::move(*text), options);
}

std::vector<fw::DefinitionPtr> odfModules() {
    auto package = fw::makeDefinition("pkgPackage", {},
                                      [](const fw::FactoryContext&) { return std::make_shared<PkgPackageModule>(); });
    auto reader = fw::makeDefinition("odt", {package},
                                     [](const fw::FactoryContext&) { return std::make_shared<OdtReaderModule>(); });
    auto converter = fw::makeDefinition("radozOdtToIr", {},
                                        [](const fw::FactoryContext&) { return std::make_shared<OdtToIrModule>(); });
    return {package, reader, converter};
}

}  // namespace qor::odf
