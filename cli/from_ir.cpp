#include <iostream>
#include <string>

#include "cli/commands.h"
#include "cli/io.h"
#include "core/md_writer.h"
#include "fw/error.h"

namespace qor::cli {

using fw::Json;

int writeFromIr(const Arguments& args) {
    const std::string& path = *args.fromIr;
    Json record;
    try {
        std::vector<std::uint8_t> bytes = readFile(path);
        record = fw::parseJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const std::exception& e) {
        reportError(path, e.what());
        return 1;
    }
    if (!record.isObject() || !record.has("ir")) {
        reportError(path, "expected a record with \"ir\", \"source\" and \"opts\"");
        return 1;
    }
    Json ir;
    try {
        ir = core::withBinaryEscapes(record["ir"]);
    } catch (const std::exception& e) {
        reportError(path, e.what());
        return 1;
    }
    core::IrValidation validation = core::validate(ir);
    if (!validation.ok) {
        for (const auto& error : validation.errors)
            reportError(path, error.path + ": " + error.code + ": " + error.message);
        return 1;
    }
    if (ir["kind"] != Json("document")) {
        reportError(path, "the IR's root must be a document");
        return 1;
    }
    Json source = record["source"].isObject() ? record["source"] : Json::object();
    Json opts = record["opts"].isObject() ? record["opts"] : Json::object();
    if (args.frontMatter) opts.set("frontMatter", *args.frontMatter);
    if (args.outputBudget)
        opts.set("outputBudget",
                 Json::Object{{"bytes", *args.outputBudget}, {"overflow", args.truncate ? "truncate" : "throw"}});
    try {
        core::MarkdownResult result = core::irToMd(ir, source, opts);
        std::string text = args.json ? fw::writeJson(core::toJson(result)) + "\n" : result.markdown;
        if (args.output) writeFile(*args.output, text);
        else std::cout << text << std::flush;
    } catch (const std::exception& e) {
        reportError(path, e.what());
        return 1;
    }
    return 0;
}

}  // namespace qor::cli
