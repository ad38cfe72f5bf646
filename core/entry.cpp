/*
 * Turns a checked request record into Markdown, an IR or a short summary. Validation comes first
 * and settles the format, whose record names the reader and converter modules to resolve on the
 * runtime and derives their options from the request. For Markdown, the converter's blocks pass
 * straight into the writer's stream, and the source description joins them at the end, once the
 * losses are known. The steps that take a format name and ready options do not validate anything
 * beyond that name.
 */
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

const FormatRecord& formatRecord(std::string_view name) {
    if (const FormatRecord* format = findFormat(name)) return *format;
    throw Error("radoz: unsupported format");
}

// An explicit format wins over the file name: "xlsx" with the name "a.docx" gives xlsx. A given
// format that is unknown or not a string fails at once, with no fallback to the extension.
const FormatRecord& chooseFormat(const Json& request) {
    if (const Json* format = given(request, "format")) {
        if (!format->isString()) throw Error("radoz: unsupported format");
        return formatRecord(format->asString());
    }
    const Json& name = request["name"];
    const FormatRecord* format = name.isString() ? formatForName(name.asString()) : nullptr;
    if (!format) throw Error("radoz: unsupported format");
    return *format;
}

// One unknown name rejects the whole record, so a misspelt limit is reported instead of ignored.
// Zero and an empty record pass; -1 does not.
bool isValidArchiveLimits(const Json& limits) {
    if (!limits.isObject()) return false;
    for (const auto& [name, value] : limits.asObject()) {
        if (name != "maxParts" && name != "maxUncompressed" && name != "maxRatio" && name != "maxDepth") return false;
        if (!value.isInteger() || value.asNumber() < 0) return false;
    }
    return true;
}

class IrToMdModule : public fw::Module {
public:
    MarkdownResult irToMd(const Json& ir, const Json& source, const Json& opts) const {
        // The qualifier is needed: inside the class the plain name finds this member first, not
        // the namespace's function.
        return core::irToMd(ir, source, opts);
    }
    MarkdownStream stream(const Json& opts) const { return MarkdownStream(opts); }
};

// The document's own title, trimmed; absent when empty or when looking for
// it fails.
std::optional<std::string> documentTitle(const DocumentReader& reader, const DocumentModel& model) {
    try {
        if (auto title = reader.title(model)) {
            std::string_view trimmed = trimWhite(*title);
            // The trimmed text is only a view into the local title, so it is copied before that
            // title goes out of scope.
            if (!trimmed.empty()) return std::string(trimmed);
        }
    } catch (const std::exception&) {
        // A title that cannot be found is simply absent.
    }
    return std::nullopt;
}

// The source description the writer puts in the front matter.
Json sourceDescription(std::string_view format, const std::optional<std::string>& title,
                       const std::vector<Loss>& converterLosses, const SourceFacts& facts) {
    // A sheet may report a loss per cell, mostly of one code: runs of equal
    // codes share one text.
    Json::Array losses;
    losses.reserve(converterLosses.size());
    Json code;
    const fw::JsonKey codeKey("code"), detailKey("detail");  // looked up once, not per loss
    for (const Loss& loss : converterLosses) {
        // The value starts as a non-string, so the first loss always sets it. Codes a, a, b, a
        // build three values: only neighbours share, and the order of the losses is kept.
        if (!code.isString() || code.asString() != loss.code) code = Json(loss.code);
        losses.push_back(Json::Object{{codeKey, code}, {detailKey, loss.detail}});
    }
    Json source = Json::Object{
        {"sourceFormat", format},
        {"sourceName", facts.name},
        {"sourceBytes", facts.size},
        {"sourceSha256", facts.sha256},
        {"convertedAt", facts.convertedAt},
        {"converter", kConverter},
        {"converterVersion", kConverterVersion},
        {"losses", std::move(losses)},
    };
    // Without an engine or a title the key is left out, whereas info reports a missing title as
    // null.
    if (facts.engine) source.set("engine", *facts.engine);
    if (title) source.set("title", *title);
    return source;
}

// Missing or non-binary bytes count as an empty file, not as an error here, so it is the reader
// that meets the empty input. The empty value is static because a reference to it is returned.
const Json::Bytes& requestBytes(const Json& request) {
    static const Json::Bytes none;
    const Json& bytes = request["bytes"];
    return bytes.isBinary() ? bytes.asBinary() : none;
}

}  // namespace

// The order of the checks decides which message a request with several faults gets. The format is
// chosen before the member checks because they depend on it.
std::string validateRequest(const Json& request) {
    const Json& convertedAt = request["convertedAt"];
    if (!convertedAt.isString() || convertedAt.asString().empty()) throw Error("radoz: convertedAt is required");
    const FormatRecord& format = chooseFormat(request);
    for (const MemberCheck& check : memberChecks()) {
        const Json* value = given(request, check.member);
        if (!value) continue;
        // Acceptance is tested before type: a non-boolean value for a member the format does not
        // take reports the format needed, not the bad value.
        if (!acceptsMember(format, check.member)) throw Error(check.needsMessage);
        if (check.boolean && !value->isBool()) throw Error(check.badMessage);
    }
    if (const Json* limits = given(request, "archiveLimits")) {
        // Malformed limits are reported as such even when the format takes none, since their shape
        // is checked first.
        if (!isValidArchiveLimits(*limits)) throw Error("radoz: bad archive limits");
        if (!format.archive) throw Error("radoz: archive limits need an office source");
    }
    if (const Json* budget = given(request, "outputBudget")) {
        if (!isValidOutputBudget(*budget)) throw Error("radoz: bad output budget");
    }
    return std::string(format.name);
}

ReadResult RadozModule::toIr(const Json& request) {
    std::string format = validateRequest(request);
    const FormatRecord& record = formatRecord(format);
    return readAs(format, requestBytes(request), record.readerOptions(request, Caller::Library),
                  record.converterOptions(request, Caller::Library));
}

Json RadozModule::info(const Json& request, const std::shared_ptr<fw::ByteSource>& source) {
    const FormatRecord& record = formatRecord(validateRequest(request));
    auto reader = runtime_.resolveAs<DocumentReader>(record.readerModule);
    const Json options = record.readerOptions(request, Caller::Library);
    // A null model from readSource means the reader did not take the source piecewise; the file is
    // then read whole below.
    std::unique_ptr<DocumentModel> model = source ? reader->readSource(source, options) : nullptr;
    // Declared before the model, which may view it.
    std::vector<std::uint8_t> whole;
    if (!model && source) {
        whole = source->read(0, static_cast<std::size_t>(source->size()));
        // A short read has to fail, or a truncated document would be summarised as if it were
        // complete.
        if (whole.size() != source->size()) throw Error("radoz: the source returned fewer bytes than it holds");
        model = reader->read(whole, options);
    }
    // With no source given the model is still null here, and the request's own bytes are used.
    if (!model) model = reader->read(requestBytes(request), options);
    std::optional<std::string> title = documentTitle(*reader, *model);
    Json out = Json::Object{{"format", record.name}, {"title", title ? Json(*title) : Json()}};
    if (record.summary) {
        Json summary = record.summary(*model);
        for (const auto& [name, value] : summary.asObject()) out.set(name, value);
    }
    return out;
}

ReadResult RadozModule::readAs(const std::string& format, std::span<const std::uint8_t> bytes,
                               const Json& readerOptions, const Json& converterOptions) {
    ReadResult result;
    const FormatRecord& record = formatRecord(format);
    result.format = record.name;
    auto reader = runtime_.resolveAs<DocumentReader>(record.readerModule);
    auto converter = runtime_.resolveAs<IrConverter>(record.converterModule);
    auto model = reader->read(bytes, readerOptions);
    // The title has to be taken before the next step, which hands the model over to the converter.
    result.title = documentTitle(*reader, *model);
    result.conversion = converter->convertOwned(std::move(model), converterOptions);
    return result;
}

ConversionResult RadozModule::readAndWrite(const std::string& format, std::span<const std::uint8_t> bytes,
                                           const Json& readerOptions, const Json& converterOptions,
                                           const SourceFacts& facts, const Json& opts) {
    const FormatRecord& record = formatRecord(format);
    auto reader = runtime_.resolveAs<DocumentReader>(record.readerModule);
    auto converter = runtime_.resolveAs<IrConverter>(record.converterModule);
    MarkdownStream stream = runtime_.resolveAs<IrToMdModule>("radozIrToMd")->stream(opts);
    auto model = reader->readForStreaming(bytes, readerOptions);
    std::optional<std::string> title = documentTitle(*reader, *model);
    // The callback holds the stream by reference and feeds it during this call, so the stream is
    // created beforehand. The model is given away here, which is why the title was fetched above.
    Conversion conversion =
        converter->convertStreamed(std::move(model), converterOptions, [&](Json block) { stream.add(block); });
    ConversionResult result;
    result.format = record.name;
    // The losses are complete only after the conversion has returned, so the description cannot be
    // built any earlier.
    result.output = stream.finish(conversion.ir, sourceDescription(record.name, title, conversion.losses, facts));
    result.coverage = std::move(conversion.coverage);
    return result;
}

ConversionResult RadozModule::toMd(const Json& request) {
    // Validate before anything is hashed or read.
    const FormatRecord& record = formatRecord(validateRequest(request));
    // A steady clock keeps the duration right even if the system time is changed during the run.
    auto start = std::chrono::steady_clock::now();
    const Json::Bytes& data = requestBytes(request);
    std::string sha = runtime_.resolveAs<fw::Sha256Module>("sha256")->hex(data);

    // Options that are not a record are replaced by an empty one without an error. The output
    // budget is a member of the request itself and reaches the writer only by being added here.
    Json opts = request["opts"].isObject() ? request["opts"] : Json::object();
    if (const Json* budget = given(request, "outputBudget")) opts.set("outputBudget", *budget);
    // The engine is a pointer into the request, so these facts must not outlive it.
    SourceFacts facts{request["name"], data.size(), std::move(sha), request["convertedAt"], request.find("engine")};
    ConversionResult result = readAndWrite(std::string(record.name), data, record.readerOptions(request, Caller::Library),
                                           record.converterOptions(request, Caller::Library), facts, opts);
    // Fractions are kept: 1500 microseconds give 1.5.
    result.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return result;
}

Json toJson(const ConversionResult& result, bool withBytes) {
    Json out = core::toJson(result.output, withBytes);
    out.set("ms", result.ms);
    out.set("format", result.format);
    // The key is absent, not null, when the converter gave no coverage.
    if (!result.coverage.isNull()) out.set("coverage", result.coverage);
    return out;
}

fw::DefinitionPtr radozDefinition(std::vector<fw::DefinitionPtr>& coreModules) {
    // Relies on the first hash module being the one registered as "sha256", the name toMd
    // resolves.
    auto sha256 = fw::hashModules().front();
    auto ir = irModuleDefinition();
    auto writer = fw::makeDefinition("radozIrToMd", {ir},
                                     [](const fw::FactoryContext&) { return std::make_shared<IrToMdModule>(); });
    // Readers and converters are not listed as dependencies: they are resolved by name on each
    // call, so they must be registered in the same runtime. The module keeps a reference to that
    // runtime, which must outlive it.
    auto radoz = fw::makeDefinition("radoz", {ir, writer, sha256}, [](const fw::FactoryContext& context) {
        return std::make_shared<RadozModule>(context.runtime);
    });
    // Replaces whatever the caller's list held. The IR stands before the writer that depends on
    // it.
    coreModules = {sha256, ir, writer};
    return radoz;
}

}  // namespace qor::core
