// Stream filters: the decoding chain named by a stream's /Filter and
// /DecodeParms, each stage bounded in output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "pdf/object.h"

namespace qor::pdf {

// Largest output of one stage of a chain (decompression bombs).
inline constexpr std::size_t kDefaultMaxOutput = 256u << 20;

struct FilterOptions {
    std::size_t maxOutput = kDefaultMaxOutput;  // per stage; 0 means no limit
};

struct Decoded {
    std::vector<std::uint8_t> bytes;
    bool truncated = false;  // a DEFLATE stream ended early; the bytes are what it gave
};

// A stage's parameters: the parameter dictionary of its slot, or nullptr.
using FilterParams = const Dict*;
using Decoder = std::function<Decoded(std::span<const std::uint8_t> data, FilterParams params,
                                      const FilterOptions& options)>;

// The expanded filter names of a /Filter object (abbreviations such as Fl
// and AHx become their full names); no filter gives an empty list.
std::vector<std::string> normalizeFilterList(const Object& filter);
// One parameter slot per filter from /DecodeParms.
std::vector<FilterParams> decodeParamSlots(const Object& decodeParms, std::size_t filters);

// Decodes a stream's data through its whole chain ("pdf/filter/not-stream"
// for anything else).
Decoded decodeStream(const Object& stream, const FilterOptions& options = {});
// Runs a chain on bare bytes.
Decoded decodeChain(std::span<const std::uint8_t> data, const std::vector<std::string>& filters,
                    const std::vector<FilterParams>& params, const FilterOptions& options = {});

// The names of the registered decoders, and a way to add one.
std::vector<std::string> registeredFilters();
void registerFilter(std::string name, Decoder decoder);

// An integer parameter under its PDF key (`Predictor`) or the same key with
// a lower-case first letter; `fallback` when absent or not an integer.
std::int64_t intParam(FilterParams params, std::string_view key, std::int64_t fallback);

// The predictor step of FlateDecode and LZWDecode alone (TIFF 2, PNG 10-15).
// A truncated stream is first cut down to whole rows.
std::vector<std::uint8_t> unpredict(std::vector<std::uint8_t> data, FilterParams params, bool truncated = false);

// The decoders of the registry.
Decoded flateDecode(std::span<const std::uint8_t> data, FilterParams params, const FilterOptions& options);
Decoded lzwDecode(std::span<const std::uint8_t> data, FilterParams params, const FilterOptions& options);
Decoded asciiHexDecode(std::span<const std::uint8_t> data, FilterParams params, const FilterOptions& options);
Decoded ascii85Decode(std::span<const std::uint8_t> data, FilterParams params, const FilterOptions& options);
Decoded runLengthDecode(std::span<const std::uint8_t> data, FilterParams params, const FilterOptions& options);

}  // namespace qor::pdf
