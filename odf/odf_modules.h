// The OpenDocument modules of the library: the package reader, and the
// reader and converter of text documents, spreadsheets and presentations.
#pragma once

#include <vector>

#include "core/formats.h"
#include "fw/module_runtime.h"
#include "odf/odf_package.h"

namespace qor::odf {

// `pkgPackage`: opens OpenDocument archives under limits.
class PkgPackageModule : public fw::Module {
public:
    Package read(std::span<const std::uint8_t> bytes, const fw::Json& limits = fw::Json::object()) const {
        return readPackage(bytes, PackageLimits::fromOptions(limits));
    }
};

// `odt`: reads an ODT file into its document model; the title comes from meta.xml.
class OdtReaderModule : public core::DocumentReader {
public:
    std::unique_ptr<core::DocumentModel> read(std::span<const std::uint8_t> bytes, const fw::Json& options) override;
    std::unique_ptr<core::DocumentModel> readForStreaming(std::span<const std::uint8_t> bytes,
                                                          const fw::Json& options) override;
    std::optional<std::string> title(const core::DocumentModel& model) const override;
};

// `radozOdtToIr`: the ODT model to the IR, with `include` ("toc").
class OdtToIrModule : public core::IrConverter {
public:
    core::Conversion convert(const core::DocumentModel& model, const fw::Json& options) override;
    core::Conversion convertOwned(std::unique_ptr<core::DocumentModel> model, const fw::Json& options) override;
    core::Conversion convertStreamed(std::unique_ptr<core::DocumentModel> model, const fw::Json& options,
                                     const core::BlockSink& sink) override;
};

// `ods`: reads an ODS file into its sheets; the title comes from meta.xml.
class OdsReaderModule : public core::DocumentReader {
public:
    std::unique_ptr<core::DocumentModel> read(std::span<const std::uint8_t> bytes, const fw::Json& options) override;
    std::optional<std::string> title(const core::DocumentModel& model) const override;
};

// `radozOdsToIr`: the ODS model to the IR, with `sheets` and `cellBudget`.
class OdsToIrModule : public core::IrConverter {
public:
    core::Conversion convert(const core::DocumentModel& model, const fw::Json& options) override;
};

// `odp`: reads an ODP file into its slides; the title comes from meta.xml.
class OdpReaderModule : public core::DocumentReader {
public:
    std::unique_ptr<core::DocumentModel> read(std::span<const std::uint8_t> bytes, const fw::Json& options) override;
    std::optional<std::string> title(const core::DocumentModel& model) const override;
};

// `radozOdpToIr`: the ODP model to the IR, with `includeNotes`.
class OdpToIrModule : public core::IrConverter {
public:
    core::Conversion convert(const core::DocumentModel& model, const fw::Json& options) override;
};

// Every module of this package, dependencies first.
std::vector<fw::DefinitionPtr> odfModules();

}  // namespace qor::odf
