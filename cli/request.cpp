#include "cli/request.h"

#include <filesystem>
#include <utility>

#include "core/format_record.h"

namespace qor::cli {

namespace {

using fw::Json;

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
    for (const auto& [parts, member] : {std::pair{&args.docxInclude, "docxInclude"}, std::pair{&args.odtInclude, "odtInclude"}}) {
        if (parts->empty() || !takesMember(args, path, member)) continue;
        Json include = Json::array();
        for (const std::string& part : *parts) include.push(part);
        request.set(member, include);
    }
    if (args.sheets && takesMember(args, path, "sheets")) request.set("sheets", *args.sheets);
    if (args.cellBudget && takesMember(args, path, "sheetCellBudget")) request.set("sheetCellBudget", *args.cellBudget);
    if (args.notes && takesMember(args, path, "includeNotes")) request.set("includeNotes", true);
    if (args.password && takesMember(args, path, "pdfPassword")) request.set("pdfPassword", *args.password);
    if (!args.emptyPassword && takesMember(args, path, "pdfEmptyPassword")) request.set("pdfEmptyPassword", false);
    // Unless told otherwise the reader rebuilds a damaged cross-reference
    // index and records it; --no-recover-xref refuses such files instead.
    if (args.recoverXref && takesMember(args, path, "pdfRecoverXref"))
        request.set("pdfRecoverXref", *args.recoverXref);
    if (args.frontMatter) request.set("opts", Json::Object{{"frontMatter", *args.frontMatter}});
    if (args.outputBudget)
        request.set("outputBudget",
                    Json::Object{{"bytes", *args.outputBudget}, {"overflow", args.truncate ? "truncate" : "throw"}});
    return request;
}

}  // namespace qor::cli
