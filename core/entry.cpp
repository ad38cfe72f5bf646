#include "core/entry.h"

#include <algorithm>
#include <chrono>

#include "core/ir_module.h"
#include "core/text.h"
#include "fw/error.h"
#include "fw/hash_modules.h"

namespace qor::core {

namespace {

using fw::Error;

struct FormatModules {
    const char* format;
    const char* ending;
    const char* reader;
    const char* converter;
};

// Extensions are tested in this order.
constexpr FormatModules kFormats[] = {
    {"docx", ".docx", "docx", "radozDocxToIr"}, {"odt", ".odt", "odt", "radozOdtToIr"},
    {"xlsx", ".xlsx", "xlsx", "radozXlsxToIr"}, {"ods", ".ods", "ods", "radozOdsToIr"},
    {"pptx", ".pptx", "pptx", "radozPptxToIr"}, {"odp", ".odp", "odp", "radozOdpToIr"},
    {"pdf", ".pdf", "pdf", "radozPdfToIr"},
};

const FormatModules& formatModules(std::string_view format) {
    for (const auto& f : kFormats)
        if (format == f.format) return f;
    throw Error("radoz: unsupported format");
}

std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string chooseFormat(const Json& request) {
    if (const Json* format = given(request, "format")) {
        if (format->isString()) {
            for (const auto& f : kFormats)
                if (format->asString() == f.format) return f.format;
        }
        throw Error("radoz: unsupported format");
    }
    const Json& name = request["name"];
    if (!name.isString()) throw Error("radoz: unsupported format");
    std::string lower = lowerAscii(name.asString());
    for (const auto& f : kFormats)
        if (lower.ends_with(f.ending)) return f.format;
    throw Error("radoz: unsupported format");
}

bool isValidArchiveLimits(const Json& limits) {
    if (!limits.isObject()) return false;
    for (const auto& [name, value] : limits.asObject()) {
        if (name != "maxParts" && name != "maxUncompressed" && name != "maxRatio" && name != "maxDepth") return false;
        if (!value.isInteger() || value.asNumber() < 0) return false;
    }
    return true;
}

// The archive limits as a reader options record (empty when not given).
Json readerOptions(const Json& request) {
    const Json* limits = given(request, "archiveLimits");
    return limits ? *limits : Json::object();
}

Json readerOptionsFor(const std::string& format, const Json& request) {
    Json options = readerOptions(request);
    if (format == "odt") {
        for (const char* flag : {"framesInRuns", "elementsInRuns", "semanticStyles", "notes"}) options.set(flag, true);
    } else if (format == "pptx") {
        options.set("typedGroups", true);
    } else if (format == "pdf") {
        options = Json::object();
        if (const Json* password = given(request, "pdfPassword")) options.set("password", *password);
        if (request["pdfEmptyPassword"] == Json(false)) options.set("emptyPassword", false);
        if (const Json* recover = given(request, "pdfRecoverXref")) options.set("recoverXref", *recover);
    }
    return options;
}

Json converterOptionsFor(const std::string& format, const Json& request) {
    Json options = Json::object();
    auto copy = [&](const char* from, const char* to) {
        if (const Json* value = given(request, from)) options.set(to, *value);
    };
    if (format == "docx") copy("docxInclude", "include");
    else if (format == "odt") copy("odtInclude", "include");
    else if (format == "xlsx" || format == "ods") {
        copy("sheets", "sheets");
        copy("sheetCellBudget", "cellBudget");
    } else if (format == "pptx" || format == "odp") {
        options.set("includeNotes", request["includeNotes"] == Json(true));
    } else if (format == "pdf") {
        const Json* infer = given(request, "pdfInfer");
        options.set("infer", infer ? *infer : Json(Json::Array{"headings", "tables"}));
        copy("formOpBudget", "formOpBudget");
        copy("pdfDeclare", "declare");
        copy("pdfInclude", "include");
        copy("pdfLineHyphens", "lineHyphens");
    }
    return options;
}

class IrToMdModule : public fw::Module {
public:
    MarkdownResult irToMd(const Json& ir, const Json& source, const Json& opts) const {
        return core::irToMd(ir, source, opts);
    }
};

}  // namespace

const Json* given(const Json& request, std::string_view name) {
    const Json* value = request.find(name);
    return value && !value->isNull() ? value : nullptr;
}

std::string validateRequest(const Json& request) {
    const Json& convertedAt = request["convertedAt"];
    if (!convertedAt.isString() || convertedAt.asString().empty()) throw Error("radoz: convertedAt is required");
    std::string format = chooseFormat(request);
    bool pdf = format == "pdf";
    bool sheet = format == "xlsx" || format == "ods";

    struct FormatBound {
        const char* member;
        bool allowed;
        const char* message;
    };
    const FormatBound checks[] = {
        {"formOpBudget", pdf, "radoz: form op budget needs format pdf"},
        {"pdfInfer", pdf, "radoz: pdf infer needs format pdf"},
        {"pdfDeclare", pdf, "radoz: pdf declare needs format pdf"},
        {"pdfInclude", pdf, "radoz: pdf include needs format pdf"},
        {"pdfPassword", pdf, "radoz: pdf password needs format pdf"},
        {"pdfEmptyPassword", pdf, "radoz: pdf empty password needs format pdf"},
        {"pdfRecoverXref", pdf, "radoz: pdf recover xref needs format pdf"},
        {"sheets", sheet, "radoz: sheets needs format xlsx or ods"},
        {"pdfLineHyphens", pdf, "radoz: pdf line hyphens needs format pdf"},
        {"sheetCellBudget", sheet, "radoz: sheet cell budget needs format xlsx or ods"},
        {"odtInclude", format == "odt", "radoz: odt include needs format odt"},
        {"docxInclude", format == "docx", "radoz: docx include needs format docx"},
    };
    for (const auto& check : checks) {
        const Json* value = given(request, check.member);
        if (!value) continue;
        if (!check.allowed) throw Error(check.message);
        std::string_view member = check.member;
        if (member == "pdfEmptyPassword" && !value->isBool()) throw Error("radoz: bad pdf empty password");
        if (member == "pdfRecoverXref" && !value->isBool()) throw Error("radoz: bad pdf recover xref");
    }
    if (const Json* limits = given(request, "archiveLimits")) {
        if (!isValidArchiveLimits(*limits)) throw Error("radoz: bad archive limits");
        if (pdf) throw Error("radoz: archive limits need an office source");
    }
    if (const Json* budget = given(request, "outputBudget")) {
        if (!isValidOutputBudget(*budget)) throw Error("radoz: bad output budget");
    }
    return format;
}

ReadResult RadozModule::toIr(const Json& request) {
    std::string format = validateRequest(request);
    const Json& bytes = request["bytes"];
    static const Json::Bytes none;
    const Json::Bytes& data = bytes.isBinary() ? bytes.asBinary() : none;
    return readAs(format, data, readerOptionsFor(format, request), converterOptionsFor(format, request));
}

ReadResult RadozModule::readAs(const std::string& format, std::span<const std::uint8_t> bytes,
                               const Json& readerOptions, const Json& converterOptions) {
    ReadResult result;
    const FormatModules& modules = formatModules(format);
    result.format = modules.format;
    auto reader = runtime_.resolveAs<DocumentReader>(modules.reader);
    auto converter = runtime_.resolveAs<IrConverter>(modules.converter);
    auto model = reader->read(bytes, readerOptions);
    try {
        if (auto title = reader->title(*model)) {
            std::string_view trimmed = trimWhite(*title);
            if (!trimmed.empty()) result.title = std::string(trimmed);
        }
    } catch (const std::exception&) {
        // A title that cannot be found is simply absent.
    }
    result.conversion = converter->convertOwned(std::move(model), converterOptions);
    return result;
}

MarkdownResult RadozModule::write(const ReadResult& read, const Json& name, std::size_t size, std::string_view sha256,
                                  const Json& convertedAt, const Json* engine, const Json& opts) {
    Json losses = Json::array();
    for (const Loss& loss : read.conversion.losses)
        losses.push(Json::Object{{"code", loss.code}, {"detail", loss.detail}});
    Json source = Json::Object{
        {"sourceFormat", read.format},
        {"sourceName", name},
        {"sourceBytes", size},
        {"sourceSha256", sha256},
        {"convertedAt", convertedAt},
        {"converter", kConverter},
        {"converterVersion", kConverterVersion},
        {"losses", losses},
    };
    if (engine) source.set("engine", *engine);
    if (read.title) source.set("title", *read.title);
    return runtime_.resolveAs<IrToMdModule>("radozIrToMd")->irToMd(read.conversion.ir, source, opts);
}

ConversionResult RadozModule::toMd(const Json& request) {
    // Validate before anything is hashed or read.
    validateRequest(request);
    auto start = std::chrono::steady_clock::now();
    const Json& bytes = request["bytes"];
    static const Json::Bytes none;
    const Json::Bytes& data = bytes.isBinary() ? bytes.asBinary() : none;
    std::string sha = runtime_.resolveAs<fw::Sha256Module>("sha256")->hex(data);

    ReadResult read = toIr(request);
    Json opts = request["opts"].isObject() ? request["opts"] : Json::object();
    if (const Json* budget = given(request, "outputBudget")) opts.set("outputBudget", *budget);

    ConversionResult result;
    result.output = write(read, request["name"], data.size(), sha, request["convertedAt"], request.find("engine"), opts);
    result.format = read.format;
    result.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return result;
}

Json toJson(const ConversionResult& result, bool withBytes) {
    Json out = core::toJson(result.output, withBytes);
    out.set("ms", result.ms);
    out.set("format", result.format);
    return out;
}

fw::DefinitionPtr radozDefinition(std::vector<fw::DefinitionPtr>& coreModules) {
    auto sha256 = fw::hashModules().front();
    auto ir = irModuleDefinition();
    auto writer = fw::makeDefinition("radozIrToMd", {ir},
                                     [](const fw::FactoryContext&) { return std::make_shared<IrToMdModule>(); });
    auto radoz = fw::makeDefinition("radoz", {ir, writer, sha256}, [](const fw::FactoryContext& context) {
        return std::make_shared<RadozModule>(context.runtime);
    });
    coreModules = {sha256, ir, writer};
    return radoz;
}

}  // namespace qor::core
