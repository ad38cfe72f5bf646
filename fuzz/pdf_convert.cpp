// Whole PDF conversions of mutated files through the library entry: reader,
// fonts, page text, structure tree, layout inference and the Markdown
// writer. The IR each conversion makes must pass the IR validator. The first
// byte chooses the converter's options: inference off or with running
// headers (bits 0-1), hyphen joining (bits 2-3), the positional declaration
// (bit 4) and a small form budget (bit 5).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/entry.h"
#include "core/ir.h"
#include "core/md_writer.h"
#include "fw/error.h"

namespace {

using qor::fw::Json;

Json requestFor(std::uint8_t choice, std::vector<std::uint8_t> bytes) {
    Json request = Json::Object{{"name", "fuzz.pdf"},
                                {"bytes", Json::binary(std::move(bytes))},
                                {"convertedAt", "2024-01-01T00:00:00.000Z"},
                                {"format", "pdf"}};
    static const Json kInfer[] = {Json::Array{"headings", "tables"}, Json::Array{},
                                  Json::Array{"headings", "tables", "running"}, Json::Array{"tables"}};
    request.set("pdfInfer", kInfer[choice & 3]);
    if (choice & 4) request.set("pdfLineHyphens", choice & 8 ? "keep" : "drop");
    if (choice & 16) request.set("pdfDeclare", Json::Array{"positional"});
    if (choice & 32) request.set("formOpBudget", 50);
    return request;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static qor::fw::ModuleRuntime runtime;
    static bool registered = (qor::core::registerLibrary(runtime), true);
    (void)registered;
    const std::uint8_t choice = data[0];
    try {
        auto radoz = runtime.resolveAs<qor::core::RadozModule>("radoz");
        auto read = radoz->toIr(requestFor(choice, std::vector<std::uint8_t>(data + 1, data + size)));
        if (!qor::core::validate(read.conversion.ir).ok) std::abort();
        qor::core::irToMd(read.conversion.ir, Json::Object{{"sourceName", "fuzz.pdf"}});
    } catch (const qor::fw::Error&) {
        // Refused input: every fault must surface as one of the library's errors.
    }
    return 0;
}
