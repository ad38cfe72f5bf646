// The OpenDocument modules of the library: the package reader, the text
// reader and the text converter.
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
    std::optional<std::string> title(const core::DocumentModel& model) const override;
};

// `radozOdtToIr`: the ODT model to the IR, with `include` ("toc").
class OdtToIrModule : public core::IrConverter {
public:
    core::Conversion convert(const core::DocumentModel& model, const fw::Json& options) override;
    core::Conversion convertOwned(std::unique_ptr<core::DocumentModel> model, const fw::Json& options) override;
};

// Every module of this package, dependencies first.
std::vector<fw::DefinitionPtr> odfModules();

}  // namespace qor::odf
