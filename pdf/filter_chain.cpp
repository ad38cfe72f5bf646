/*
 * Turns the /Filter and /DecodeParms entries of a stream into a list of decoders and runs the data
 * through them in order. `decodeStream` expands the filter names, pairs each with its parameters
 * and hands both to `decodeChain`, which looks up each decoder by name and feeds its output to the
 * next. The decoders sit in a process-wide registry behind a mutex, and `registerFilter` can add
 * to it or replace entries at run time.
 */
#include <algorithm>
#include <map>
#include <mutex>

#include "pdf/filters.h"
#include "pdf/pdf_errors.h"

namespace qor::pdf {

namespace {

Decoded passThrough(std::span<const std::uint8_t> data, FilterParams, const FilterOptions&) {
    return {{data.begin(), data.end()}, false};
}

struct Registry {
    std::mutex mutex;
    std::map<std::string, Decoder, std::less<>> decoders{
        {"FlateDecode", flateDecode},         {"LZWDecode", lzwDecode},
        {"ASCIIHexDecode", asciiHexDecode},   {"ASCII85Decode", ascii85Decode},
        {"RunLengthDecode", runLengthDecode},
        // Pictures keep their compressed file; decryption happens before the chain.
        {"DCTDecode", passThrough},           {"JPXDecode", passThrough},
        {"Crypt", passThrough},
    };
};

Registry& registry() {
    static Registry instance;
    return instance;
}

// Names without an abbreviation pass through unchanged, so an unknown filter is reported later by
// `lookup`. "CCF" expands to a name the registry doesn't hold at the start, so it decodes only
// after a decoder is registered for it.
std::string expand(const std::string& name) {
    static const std::map<std::string, std::string, std::less<>> kAbbreviations{
        {"Fl", "FlateDecode"},     {"AHx", "ASCIIHexDecode"}, {"A85", "ASCII85Decode"}, {"RL", "RunLengthDecode"},
        {"LZW", "LZWDecode"},      {"DCT", "DCTDecode"},      {"JPX", "JPXDecode"},     {"CCF", "CCITTFaxDecode"},
    };
    auto found = kAbbreviations.find(name);
    return found == kAbbreviations.end() ? name : found->second;
}

// Returns the decoder by value, so it runs after the lock is released and a slow decoder doesn't
// block other threads.
Decoder lookup(const std::string& name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto found = r.decoders.find(name);
    if (found != r.decoders.end()) return found->second;
    fw::Json::Array available;
    for (const auto& entry : r.decoders) available.emplace_back(entry.first);
    throw ParseError("filter \"" + name + "\" not registered", "pdf/filter/unsupported",
                     fw::Json::Object{{"filter", name}, {"available", std::move(available)}});
}

}  // namespace

std::vector<std::string> normalizeFilterList(const Object& filter) {
    if (filter.isNull()) return {};
    if (filter.isName()) return {expand(filter.asName())};
    if (!filter.isArray()) throwParse("pdf/filter/bad-type", "/Filter must be a name or array of names");
    std::vector<std::string> names;
    for (const Object& item : filter.asArray()) {
        if (!item.isName()) throwParse("pdf/filter/non-name", "/Filter array entries must be names");
        names.push_back(expand(item.asName()));
    }
    return names;
}

// Gives one slot per filter, null where there are no parameters. The slots point into
// `decodeParms`, which must outlive their use.
std::vector<FilterParams> decodeParamSlots(const Object& decodeParms, std::size_t filters) {
    std::vector<FilterParams> slots(filters, nullptr);
    if (decodeParms.isNull()) return slots;
    if (decodeParms.isDict()) {
        // A single dictionary belongs to the first filter: with two filters, slot 1 stays null.
        if (!slots.empty()) slots[0] = &decodeParms.asDict();
        return slots;
    }
    if (!decodeParms.isArray()) throwParse("pdf/filter/bad-decodeparms", "/DecodeParms must be a dict, array, or null");
    const Array& items = decodeParms.asArray();
    // Surplus array entries are ignored, and missing or non-dictionary ones leave their slot null.
    for (std::size_t i = 0; i < std::min(filters, items.size()); ++i) {
        if (items[i].isDict()) slots[i] = &items[i].asDict();
    }
    return slots;
}

Decoded decodeChain(std::span<const std::uint8_t> data, const std::vector<std::string>& filters,
                    const std::vector<FilterParams>& params, const FilterOptions& options) {
    if (filters.empty()) return {{data.begin(), data.end()}, false};
    Decoded current;
    bool truncated = false;
    for (std::size_t i = 0; i < filters.size(); ++i) {
        Decoder decoder = lookup(filters[i]);
        // From the second stage on, the input views `current.bytes`, so `current` may be replaced
        // only after the decoder has returned.
        std::span<const std::uint8_t> input = i == 0 ? data : std::span<const std::uint8_t>(current.bytes);
        Decoded next = decoder(input, i < params.size() ? params[i] : nullptr, options);
        // Truncation in one stage marks the whole result: if the first stage is cut short and the
        // second finishes normally, the flag is still true.
        truncated = truncated || next.truncated;
        current = std::move(next);
    }
    current.truncated = truncated;
    return current;
}

Decoded decodeStream(const Object& stream, const FilterOptions& options) {
    if (!stream.isStream()) throwParse("pdf/filter/not-stream", "decodeStream expects a stream object");
    const Stream& s = stream.asStream();
    std::vector<std::string> filters = normalizeFilterList(s.dict.get("Filter"));
    // The parameter slots are built and used within one expression, so the object they point into
    // lasts until decoding ends.
    return decodeChain(s.raw, filters, decodeParamSlots(s.dict.get("DecodeParms"), filters.size()), options);
}

std::vector<std::string> registeredFilters() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> names;
    for (const auto& entry : r.decoders) names.push_back(entry.first);
    return names;
}

void registerFilter(std::string name, Decoder decoder) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Replaces a decoder already held under this name. Register the full name: /Filter
    // abbreviations are expanded before the lookup, so an entry under "Fl" would not be found from
    // a stream.
    r.decoders[std::move(name)] = std::move(decoder);
}

std::int64_t intParam(FilterParams params, std::string_view key, std::int64_t fallback) {
    if (!params) return fallback;
    const Object* value = params->find(key);
    if (!value) {
        std::string lower(key);
        // Setting bit 0x20 lowers an ASCII capital, so "Predictor" is also tried as "predictor"
        // ('P' 0x50 becomes 'p' 0x70). This happens only if the first spelling is absent; a value
        // there that is not an integer gives the fallback at once.
        lower[0] = static_cast<char>(lower[0] | 0x20);
        value = params->find(lower);
    }
    return value && value->isInt() ? value->asInt() : fallback;
}

}  // namespace qor::pdf
