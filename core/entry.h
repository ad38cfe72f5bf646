// The conversion entry: a file's name, bytes, time stamp and options in; its
// Markdown, anchors, losses, assets and timing out. The module `radoz` offers
// it on the module runtime; `libraryModules` lists every library module.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/format_record.h"
#include "core/formats.h"
#include "core/md_writer.h"
#include "fw/module_runtime.h"

namespace qor::core {

inline constexpr std::string_view kConverter = "radoz";
inline constexpr std::string_view kConverterVersion = "2.0.0";

struct ConversionResult {
    MarkdownResult output;  // what the writer returned
    double ms = 0;       // from just before hashing to the end of writing
    std::string format;  // the format that was read
    Json coverage;       // the converter's, null when none
};

// What the reader and converter made of a file, before writing.
struct ReadResult {
    std::string format;
    Conversion conversion;
    std::optional<std::string> title;  // trimmed, non-empty
};

// What the front matter tells of a file besides what was read of it.
struct SourceFacts {
    Json name;
    std::size_t size = 0;
    std::string sha256;
    Json convertedAt;
    const Json* engine = nullptr;  // copied into the description when given
};

class RadozModule : public fw::Module {
public:
    explicit RadozModule(fw::ModuleRuntime& runtime) : runtime_(runtime) {}

    // The request is a record: `name`, `bytes` (binary), `convertedAt` and the
    // optional fields of the entry (format, engine, opts, includeNotes, sheets,
    // sheetCellBudget, docxInclude, odtInclude, pdfInfer, pdfInclude,
    // pdfDeclare, pdfLineHyphens, formOpBudget, pdfPassword, pdfEmptyPassword,
    // pdfRecoverXref, archiveLimits, outputBudget). Fails with the first
    // failing check's "radoz: ..." message, or a reader's, converter's or the
    // writer's error.
    ConversionResult toMd(const Json& request);
    // Validation, then the format's reader and converter only.
    ReadResult toIr(const Json& request);
    // What `radoz --info` prints of a file without converting it: validation
    // as `toMd`, then the format's reader with the library's options;
    // `format`, `title` (null when none) and the format record's summary.
    // With a source, the file is read from it instead of the request's
    // `bytes`: piece by piece by a reader that can, whole otherwise.
    Json info(const Json& request, const std::shared_ptr<fw::ByteSource>& source = nullptr);

    // The steps after validation, for entries with their own option rules:
    // the format's reader and converter with the given options, and the
    // title (absent when looking for it fails).
    ReadResult readAs(const std::string& format, std::span<const std::uint8_t> bytes, const Json& readerOptions,
                      const Json& converterOptions);
    // Reading, converting and writing in one pass, for entries with their
    // own option rules: the blocks of a converter that streams go to the
    // writer as they are made, so a document's model and IR are never whole
    // in memory. `ms` is left to the caller.
    ConversionResult readAndWrite(const std::string& format, std::span<const std::uint8_t> bytes,
                                  const Json& readerOptions, const Json& converterOptions, const SourceFacts& facts,
                                  const Json& opts);

private:
    fw::ModuleRuntime& runtime_;
};

// Checks a request in the entry's order and returns the chosen format.
std::string validateRequest(const Json& request);

// The result record of `toMd` (markdown, anchors, lossy, losses, assets, ms,
// format, and coverage when the converter gave one).
Json toJson(const ConversionResult& result, bool withBytes = false);

// The definition of `radoz`; `coreModules` receives the definitions it
// depends on (the SHA-256 hash, the IR and the writer).
fw::DefinitionPtr radozDefinition(std::vector<fw::DefinitionPtr>& coreModules);

// Every module of the library, foundation modules first, `radoz` last.
std::vector<fw::DefinitionPtr> libraryModules();
// A runtime holding every library module.
void registerLibrary(fw::ModuleRuntime& runtime);

}  // namespace qor::core
