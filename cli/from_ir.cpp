/*
 * Writes Markdown from a saved JSON record instead of a source document. writeFromIr parses the
 * record, lets readIr check its IR, lays the command line's options over those in the record, and
 * produces plain Markdown, JSON or a zip archive. The result's name comes from the record where
 * possible, and must be known before the destination is chosen. An unusable record or a failed
 * conversion is reported and gives exit status 1.
 */
#include <optional>
#include <string>

#include "cli/bundle.h"
#include "cli/commands.h"
#include "cli/destinations.h"
#include "cli/io.h"
#include "core/md_writer.h"
#include "fw/error.h"

namespace qor::cli {

using fw::Json;

namespace {

// The record's IR, checked; empty with the reasons reported when unusable.
std::optional<Json> readIr(const std::string& path, const Json& record) {
    if (!record.isObject() || !record.has("ir")) {
        reportError(path, "expected a record with \"ir\", \"source\" and \"opts\"");
        return std::nullopt;
    }
    Json ir = core::withBinaryEscapes(record["ir"]);
    core::IrValidation validation = core::validate(ir);
    if (!validation.ok) {
        // Prints every validation error, so that a broken record can be mended in one go.
        for (const auto& error : validation.errors)
            reportError(path, error.path + ": " + error.code + ": " + error.message);
        return std::nullopt;
    }
    if (ir["kind"] != Json("document")) {
        reportError(path, "the IR's root must be a document");
        return std::nullopt;
    }
    return ir;
}

// Results are named after the document the IR came from, when it says.
std::string stemFor(const std::string& path, const Json& source) {
    // A sourceName of "report.docx" gives "report"; without one, a record in saved.json gives
    // "saved".
    const Json& name = source["sourceName"];
    if (name.isString() && !name.asString().empty()) return resultStem(name.asString());
    return resultStem(path);
}

}  // namespace

int writeFromIr(const Arguments& args) {
    const std::string& path = *args.fromIr;
    std::string text;
    try {
        std::vector<std::uint8_t> bytes = readFile(path, args.maxInput);
        Json record = fw::parseJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        bytes = {};
        std::optional<Json> ir = readIr(path, record);
        // readIr has already printed the reasons.
        if (!ir) return 1;
        // A member that is absent or not an object counts as empty.
        Json source = record["source"].isObject() ? record["source"] : Json::object();
        Json opts = record["opts"].isObject() ? record["opts"] : Json::object();
        // Set after the record's own options are loaded, so the command line wins. Without the
        // flag, the record's value stays.
        if (args.frontMatter) opts.set("frontMatter", *args.frontMatter);
        if (args.footnotes) opts.set("footnotes", true);
        if (args.outputBudget)
            opts.set("outputBudget",
                     Json::Object{{"bytes", *args.outputBudget}, {"overflow", args.truncate ? "truncate" : "throw"}});
        const std::string stem = stemFor(path, source);
        Destinations destinations(args, {stem});
        core::MarkdownResult result = core::irToMd(*ir, source, opts);
        text = args.zip    ? zipBundle(bundleEntries(stem + ".md", result.markdown, result.assets))
                           : args.json ? fw::writeJson(core::toJson(result)) + "\n"
                                       : std::move(result.markdown);
        if (!destinations.toStdout()) {
            writeFile(destinations.path(0), text);
            return 0;
        }
    } catch (const std::exception& e) {
        reportError(path, userMessage(e));
        return 1;
    }
    // Outside the try block: a failure here reaches main, which reports it without the input's
    // name.
    writeStdout(text);
    return 0;
}

}  // namespace qor::cli
