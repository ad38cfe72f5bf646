// The Office Open XML modules of the library: the package reader, the DOCX,
// XLSX and PPTX readers and their converters.
#pragma once

#include <vector>

#include "core/formats.h"
#include "fw/module_runtime.h"
#include "ooxml/opc_package.h"

namespace qor::ooxml {

// `opcPackage`: opens archives under limits.
class OpcPackageModule : public fw::Module {
public:
    Package read(std::span<const std::uint8_t> bytes, const fw::Json& limits = fw::Json::object()) const {
        return readPackage(bytes, ArchiveLimits::fromOptions(limits));
    }
};

// `docx`: reads a DOCX file into its document model; the title comes from
// the core properties. For a streamed conversion the body is left to be read
// while converting.
class DocxReaderModule : public core::DocumentReader {
public:
    std::unique_ptr<core::DocumentModel> read(std::span<const std::uint8_t> bytes, const fw::Json& options) override;
    std::unique_ptr<core::DocumentModel> readForStreaming(std::span<const std::uint8_t> bytes,
                                                          const fw::Json& options) override;
    std::optional<std::string> title(const core::DocumentModel& model) const override;
};

// `radozDocxToIr`: the DOCX model to the IR, with `include` ("toc", "layout").
class DocxToIrModule : public core::IrConverter {
public:
    core::Conversion convert(const core::DocumentModel& model, const fw::Json& options) override;
    core::Conversion convertOwned(std::unique_ptr<core::DocumentModel> model, const fw::Json& options) override;
    core::Conversion convertStreamed(std::unique_ptr<core::DocumentModel> model, const fw::Json& options,
                                     const core::BlockSink& sink) override;
};

// `xlsx`: reads an XLSX file into its workbook model; the title comes from
// the core properties.
class XlsxReaderModule : public core::DocumentReader {
public:
    std::unique_ptr<core::DocumentModel> read(std::span<const std::uint8_t> bytes, const fw::Json& options) override;
    std::optional<std::string> title(const core::DocumentModel& model) const override;
};

// `radozXlsxToIr`: the workbook model to the IR, with `sheets` and `cellBudget`.
class XlsxToIrModule : public core::IrConverter {
public:
    core::Conversion convert(const core::DocumentModel& model, const fw::Json& options) override;
    core::Conversion convertOwned(std::unique_ptr<core::DocumentModel> model, const fw::Json& options) override;
};

// `pptx`: reads a PPTX file into its presentation model, with `typedGroups`;
// the title comes from the core properties.
class PptxReaderModule : public core::DocumentReader {
public:
    std::unique_ptr<core::DocumentModel> read(std::span<const std::uint8_t> bytes, const fw::Json& options) override;
    std::optional<std::string> title(const core::DocumentModel& model) const override;
};

// `radozPptxToIr`: the presentation model to the IR, with `includeNotes`.
class PptxToIrModule : public core::IrConverter {
public:
    core::Conversion convert(const core::DocumentModel& model, const fw::Json& options) override;
};

// Every module of this package, dependencies first.
std::vector<fw::DefinitionPtr> ooxmlModules();

}  // namespace qor::ooxml
