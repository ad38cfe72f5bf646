// The object parser: direct objects, indirect objects with their streams, and
// the file header. It never resolves references itself, except a stream's
// indirect /Length through the caller's resolver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "fw/json.h"
#include "pdf/lexer.h"
#include "pdf/object.h"

namespace qor::pdf {

// One record for the process; each limit protects against one kind of hostile input.
struct ParserLimits {
    std::size_t maxDepth = 200;            // nesting of arrays and dictionaries (stack use)
    std::size_t maxArrayLen = 1'000'000;   // items in one array (memory)
    std::size_t maxStreamBytes = 256u << 20;  // farthest the search for `endstream` goes (time)
};

const ParserLimits& parserLimits() noexcept;
// Replaces any of the three members given as a positive integer; other
// members and values are ignored. Returns the limits in force.
const ParserLimits& setParserLimits(const fw::Json& limits);

// Maps a stream's indirect /Length to an object (null when it cannot).
using LengthResolver = std::function<Object(const Ref&)>;

// The offset of the first `endstream` at or after `from` and before
// `limit`, or nothing. The default searches the bytes; a caller that parses
// many objects of one file (the index rebuild) passes one that looks the
// answer up, so that many streams without a usable /Length cost no more
// than one scan of the file.
using EndstreamFinder = std::function<std::optional<std::size_t>(std::size_t from, std::size_t limit)>;

Object parseObject(Lexer& lexer);
IndirectObject parseIndirect(Lexer& lexer, const LengthResolver& resolveLength = {},
                             const EndstreamFinder& findEndstream = {});
Object parseFromBytes(std::span<const std::uint8_t> bytes);
IndirectObject parseIndirectFromBytes(std::span<const std::uint8_t> bytes, std::size_t offset,
                                      const LengthResolver& resolveLength = {},
                                      const EndstreamFinder& findEndstream = {});

struct Header {
    std::string version;  // the text after %PDF- up to the end of its line
    std::size_t end = 0;  // after that line's end
};
Header readHeader(std::span<const std::uint8_t> bytes);

}  // namespace qor::pdf
