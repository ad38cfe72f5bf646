/*
 * Connects the module interface to the OpenDocument readers and converters, which do the real work
 * as free functions. A reader module turns the JSON options into typed ones and returns a document
 * model; a converter module, or a reader's title method, later gets that model back as the base
 * type and must recover its concrete type first. The modules hold no state of their own, so
 * whatever passes from reading to conversion travels in the model. The list at the end makes them
 * available by name.
 */
#include "odf/odf_modules.h"

#include "odf/odp_to_ir.h"
#include "odf/ods_to_ir.h"
#include "odf/odt_reader.h"
#include "odf/odt_to_ir.h"

namespace qor::odf {

namespace {

// The model a converter needs; another format's model is refused.
template <class Model>
const Model& modelAs(const core::DocumentModel& model, const char* format) {
    // The cast is on a pointer, so a mismatch gives null and the error can name the format: a
    // spreadsheet model given to the ODT converter fails with "radoz: the ODT converter needs an
    // ODT document model". The result refers into `model` and lives no longer than it.
    const auto* typed = dynamic_cast<const Model*>(&model);
    if (!typed) throw fw::Error(std::string("radoz: the ") + format + " converter needs an " + format + " document model");
    return *typed;
}

// None means that the package had no metadata or that its metadata had no title; a model of
// another format throws instead.
template <class Model>
std::optional<std::string> metaTitle(const core::DocumentModel& model, const char* format) {
    const auto& meta = modelAs<Model>(model, format).opened.meta;
    return meta ? meta->title : std::nullopt;
}

}  // namespace

std::unique_ptr<core::DocumentModel> OdtReaderModule::read(std::span<const std::uint8_t> bytes,
                                                           const fw::Json& options) {
    return readOdt(bytes, OdtReadOptions::fromJson(options));
}

std::unique_ptr<core::DocumentModel> OdtReaderModule::readForStreaming(std::span<const std::uint8_t> bytes,
                                                                       const fw::Json& options) {
    return readOdtDeferred(bytes, OdtReadOptions::fromJson(options));
}

std::optional<std::string> OdtReaderModule::title(const core::DocumentModel& model) const {
    return metaTitle<TextDocument>(model, "ODT");
}

core::Conversion OdtToIrModule::convert(const core::DocumentModel& model, const fw::Json& options) {
    return odtToIr(modelAs<TextDocument>(model, "ODT"), options);
}

core::Conversion OdtToIrModule::convertOwned(std::unique_ptr<core::DocumentModel> model, const fw::Json& options) {
    auto* text = dynamic_cast<TextDocument*>(model.get());
    if (!text) return convert(*model, options);  // which refuses it
    // The model is ours alone: its blocks are freed as they are converted.
    return odtToIrOwned(std::move(*text), options);
}

core::Conversion OdtToIrModule::convertStreamed(std::unique_ptr<core::DocumentModel> model, const fw::Json& options,
                                                const core::BlockSink& sink) {
    auto* text = dynamic_cast<TextDocument*>(model.get());
    if (!text) return convert(*model, options);  // which refuses it
    // Passed as an lvalue, unlike in convertOwned: `model` keeps the document alive until the call
    // returns.
    return odtToIr(*text, options, sink);
}

std::unique_ptr<core::DocumentModel> OdsReaderModule::read(std::span<const std::uint8_t> bytes,
                                                           const fw::Json& options) {
    // Only the package limits are read from the options here. A bad one, such as a `maxParts` of
    // -1, throws ContractError before the archive is opened.
    return readOds(bytes, PackageLimits::fromOptions(options));
}

std::optional<std::string> OdsReaderModule::title(const core::DocumentModel& model) const {
    return metaTitle<SpreadsheetDocument>(model, "ODS");
}

core::Conversion OdsToIrModule::convert(const core::DocumentModel& model, const fw::Json& options) {
    return odsToIr(modelAs<SpreadsheetDocument>(model, "ODS"), options);
}

std::unique_ptr<core::DocumentModel> OdpReaderModule::read(std::span<const std::uint8_t> bytes,
                                                           const fw::Json& options) {
    return readOdp(bytes, PackageLimits::fromOptions(options));
}

std::optional<std::string> OdpReaderModule::title(const core::DocumentModel& model) const {
    return metaTitle<PresentationDocument>(model, "ODP");
}

core::Conversion OdpToIrModule::convert(const core::DocumentModel& model, const fw::Json& options) {
    return odpToIr(modelAs<PresentationDocument>(model, "ODP"), OdpConvertOptions::fromJson(options));
}

std::vector<fw::DefinitionPtr> odfModules() {
    auto module = [](const char* name, std::vector<fw::DefinitionPtr> dependencies, auto make) {
        // `make` is captured by copy because the definition outlives this call.
        return fw::makeDefinition(name, std::move(dependencies), [make](const fw::FactoryContext&) { return make(); });
    };
    // One definition shared by the three readers as their dependency; converters need none, since
    // they work on a finished model. The names must match `readerModule` and `converterModule` in
    // the records of odfFormats.
    auto package = module("pkgPackage", {}, [] { return std::make_shared<PkgPackageModule>(); });
    return {package,
            module("odt", {package}, [] { return std::make_shared<OdtReaderModule>(); }),
            module("radozOdtToIr", {}, [] { return std::make_shared<OdtToIrModule>(); }),
            module("ods", {package}, [] { return std::make_shared<OdsReaderModule>(); }),
            module("radozOdsToIr", {}, [] { return std::make_shared<OdsToIrModule>(); }),
            module("odp", {package}, [] { return std::make_shared<OdpReaderModule>(); }),
            module("radozOdpToIr", {}, [] { return std::make_shared<OdpToIrModule>(); })};
}

}  // namespace qor::odf
