// The typed C++ entry of include/qor/radoz.h over the module `radoz`.
#include "qor/radoz.h"

#include "core/entry.h"
#include "core/text.h"

namespace qor {

namespace {

// Optional members enter the record only when the caller gave them. An empty convertedAt becomes
// the current time, because a request without a timestamp is refused.
fw::Json requestRecord(const Request& request) {
    fw::Json record = fw::Json::Object{
        {"name", request.name},
        {"bytes", fw::Json::binary(request.bytes)},
        {"convertedAt", request.convertedAt.empty() ? core::currentIsoTime() : request.convertedAt},
        {"opts", fw::Json::Object{{"frontMatter", request.frontMatter}, {"footnotes", request.footnotes}}},
    };
    if (request.format) record.set("format", *request.format);
    // truncateOutput counts only together with maxOutputBytes, since the overflow mode lives
    // inside the budget record.
    if (request.maxOutputBytes)
        record.set("outputBudget", fw::Json::Object{{"bytes", *request.maxOutputBytes},
                                                    {"overflow", request.truncateOutput ? "truncate" : "throw"}});
    if (request.includeNotes) record.set("includeNotes", true);
    return record;
}

}  // namespace

// Members are destroyed in reverse order, so the module pointer is released before the runtime
// that resolved it. Keep `runtime` first.
struct Converter::Impl {
    fw::ModuleRuntime runtime;
    std::shared_ptr<core::RadozModule> radoz;
};

Converter::Converter() : impl_(std::make_unique<Impl>()) {
    core::registerLibrary(impl_->runtime);
    impl_->radoz = impl_->runtime.resolveAs<core::RadozModule>("radoz");
}

// Defined here, where Impl is a complete type and can be deleted.
Converter::~Converter() = default;

Result Converter::toMd(const Request& request) {
    core::ConversionResult converted = impl_->radoz->toMd(requestRecord(request));
    Result result;
    result.markdown = std::move(converted.output.markdown);
    for (const auto& a : converted.output.anchors) result.anchors.push_back({a.level, a.anchor});
    result.lossy = converted.output.lossy;
    for (const auto& l : converted.output.losses) result.losses.push_back({l.code, l.detail});
    for (const auto& a : converted.output.assets) {
        // Unknown bytes stay nullopt, distinct from an empty file. Known ones are copied, as the
        // source is shared and const.
        Asset asset{a.kind, a.name, std::nullopt};
        if (a.bytes) asset.bytes = *a.bytes;
        result.assets.push_back(std::move(asset));
    }
    result.ms = converted.ms;
    result.format = converted.format;
    return result;
}

// Sets up a fresh runtime per call; hold one Converter for repeated conversions.
Result toMd(const Request& request) { return Converter().toMd(request); }

const char* version() { return QOR_VERSION; }

}  // namespace qor
