/*
 * Translates the parsed command line into the JSON request that the library checks and runs. The
 * name, bytes and time stamp are set for every input, while options tied to a format pass through
 * takesMember first. This filter matters because the library rejects a request with a member its
 * format does not accept, so one option would otherwise fail the other files of a mixed batch.
 */
#include "cli/request.h"

#include <filesystem>
#include <utility>

#include "core/format_record.h"

namespace qor::cli {

namespace {

using fw::Json;

// An explicit format decides over the file name, as it does in the library. An unknown format
// takes no members, which leaves it to the library to report.
bool takesMember(const Arguments& args, const std::string& path, std::string_view member) {
    const core::FormatRecord* format = args.format ? core::findFormat(*args.format)
                                                   : core::formatForName(std::filesystem::path(path).filename().string());
    return format && core::acceptsMember(*format, member);
}

}  // namespace

Json buildRequest(const Arguments& args, const std::string& path, std::vector<std::uint8_t> bytes,
                  const std::string& convertedAt) {
    Json request = Json::Object{
        {"name", std::filesystem::path(path).filename().string()},
        {"bytes", Json::binary(std::move(bytes))},
        {"convertedAt", convertedAt},
    };
    if (args.format) request.set("format", *args.format);
    auto words = [](const std::vector<std::string>& list) {
        Json out = Json::array();
        for (const std::string& word : list) out.push(word);
        return out;
    };
    for (const auto& [parts, member] : {std::pair{&args.docxInclude, "docxInclude"}, std::pair{&args.odtInclude, "odtInclude"},
                                        std::pair{&args.pdfDeclare, "pdfDeclare"}}) {
        // With --format absent, docxInclude is dropped for notes.odt but sent for notes.docx.
        if (parts->empty() || !takesMember(args, path, member)) continue;
        request.set(member, words(*parts));
    }
    // An empty list (--pdf-infer none) is a choice: no layout guessing.
    if (args.pdfInfer && takesMember(args, path, "pdfInfer")) request.set("pdfInfer", words(*args.pdfInfer));
    if (args.pdfLineHyphens && takesMember(args, path, "pdfLineHyphens"))
        request.set("pdfLineHyphens", *args.pdfLineHyphens);
    if (args.formOpBudget && takesMember(args, path, "formOpBudget")) request.set("formOpBudget", *args.formOpBudget);
    if (args.sheets && takesMember(args, path, "sheets")) request.set("sheets", *args.sheets);
    if (args.cellBudget && takesMember(args, path, "sheetCellBudget")) request.set("sheetCellBudget", *args.cellBudget);
    if (args.notes && takesMember(args, path, "includeNotes")) request.set("includeNotes", true);
    if (args.password && takesMember(args, path, "pdfPassword")) request.set("pdfPassword", *args.password);
    // Sent only to switch the behaviour off; otherwise the member is left out and the library's
    // default holds.
    if (!args.emptyPassword && takesMember(args, path, "pdfEmptyPassword")) request.set("pdfEmptyPassword", false);
    // Unless told otherwise the reader rebuilds a damaged cross-reference
    // index and records it; --no-recover-xref refuses such files instead.
    if (args.recoverXref && takesMember(args, path, "pdfRecoverXref"))
        request.set("pdfRecoverXref", *args.recoverXref);
    Json opts = Json::object();
    if (args.frontMatter) opts.set("frontMatter", *args.frontMatter);
    if (args.footnotes) opts.set("footnotes", true);
    // Left out when no option was given.
    if (opts.size() > 0) request.set("opts", std::move(opts));
    // Goes beside opts, not into it: the library checks it there and copies it into the writer's
    // options itself. It applies to every format, so it needs no takesMember.
    if (args.outputBudget)
        request.set("outputBudget",
                    Json::Object{{"bytes", *args.outputBudget}, {"overflow", args.truncate ? "truncate" : "throw"}});
    return request;
}

}  // namespace qor::cli
