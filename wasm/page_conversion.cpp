#include "wasm/page_conversion.h"

#include <string>

#include "fw/error.h"

namespace qor::wasm {

namespace {

using core::given;
using core::Json;

// The page passes no archive limits and none of the library's extra reader
// flags; ODT text keeps frames, elements and semantic styles in runs.
Json readerOptions(const std::string& format) {
    Json options = Json::object();
    if (format == "odt")
        for (const char* flag : {"framesInRuns", "elementsInRuns", "semanticStyles"}) options.set(flag, true);
    return options;
}

Json converterOptions(const std::string& format, const Json& request) {
    Json options = Json::object();
    auto copy = [&](const char* from, const char* to) {
        if (const Json* value = given(request, from)) options.set(to, *value);
    };
    if (format == "xlsx" || format == "ods") {
        copy("sheets", "sheets");
    } else if (format == "pptx" || format == "odp") {
        options.set("includeNotes", request["includeNotes"] == Json(true));
    } else if (format == "pdf") {
        copy("pdfInfer", "infer");
        copy("pdfInclude", "include");
    }
    return options;
}

}  // namespace

core::MarkdownResult convertForPage(core::RadozModule& radoz, const Json& request,
                                    std::span<const std::uint8_t> bytes) {
    const Json& format = request["format"];
    if (!format.isString()) throw fw::Error("radoz: unsupported format");
    const Json& sha256 = request["sourceSha256"];
    if (!sha256.isString()) throw fw::Error("radoz: sourceSha256 is required");
    const std::string& chosen = format.asString();
    core::ReadResult read = radoz.readAs(chosen, bytes, readerOptions(chosen), converterOptions(chosen, request));
    const Json opts = request["opts"].isObject() ? request["opts"] : Json::object();
    return radoz.write(read, request["name"], bytes.size(), sha256.asString(), request["convertedAt"], nullptr, opts);
}

}  // namespace qor::wasm
