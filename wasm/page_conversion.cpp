/*
 * Checks the request's format and digest, then runs the module's read and write step with options
 * from the format's record; qor_convert turns a throw from here into its failure record.
 */
#include "wasm/page_conversion.h"

#include <string>

#include "fw/error.h"

namespace qor::wasm {

using core::Json;

core::MarkdownResult convertForPage(core::RadozModule& radoz, const Json& request,
                                    std::span<const std::uint8_t> bytes) {
    const Json& format = request["format"];
    // A missing or non-string format leaves this null, so it ends in the same error as an unknown
    // name.
    const core::FormatRecord* record = format.isString() ? core::findFormat(format.asString()) : nullptr;
    if (!record) throw fw::Error("radoz: unsupported format");
    const Json& sha256 = request["sourceSha256"];
    if (!sha256.isString()) throw fw::Error("radoz: sourceSha256 is required");
    // Opts of another type, such as 3 or null, count as {}.
    const Json opts = request["opts"].isObject() ? request["opts"] : Json::object();
    core::SourceFacts facts{request["name"], bytes.size(), sha256.asString(), request["convertedAt"]};
    return radoz
        .readAndWrite(std::string(record->name), bytes, record->readerOptions(request, core::Caller::Page),
                      record->converterOptions(request, core::Caller::Page), facts, opts)
        .output;
}

}  // namespace qor::wasm
