// Cross-reference sections: the startxref pointer, classic tables,
// cross-reference streams, object streams and trailers. Assembling one index
// from the chain of sections (or rebuilding it) is the document reader's job
// (xref_index.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pdf/object.h"

namespace qor::pdf {

enum class XrefType : std::uint8_t { Free = 0, InUse = 1, Compressed = 2 };

struct XrefEntry {
    XrefType type = XrefType::InUse;
    std::int64_t offset = 0;  // in-use entries
    std::int64_t gen = 0;
    std::int64_t objStm = 0;  // compressed entries: the object stream's number
    std::int64_t index = 0;   // and the position within it
    bool free() const noexcept { return type == XrefType::Free; }
};

using XrefEntries = std::map<std::int64_t, XrefEntry>;

inline constexpr std::size_t kStartXrefWindow = 8192;  // how far from the end `startxref` may stand

// Where `startxref` stands when it lies within the last 8192 bytes.
std::optional<std::size_t> locateStartXref(std::span<const std::uint8_t> bytes);
// The offset after the keyword `startxref` at `offset`.
std::size_t readStartXref(std::span<const std::uint8_t> bytes, std::size_t offset);

struct XrefTable {
    XrefEntries entries;
    std::size_t end = 0;                 // the first token after the table
    std::vector<std::string> tolerated;  // shapes read outside the standard
};
XrefTable parseXrefTable(std::span<const std::uint8_t> bytes, std::size_t offset);

struct TrailerDict {
    Object dict;
    std::size_t end = 0;
};
TrailerDict parseTrailerDict(std::span<const std::uint8_t> bytes, std::size_t offset);

struct XrefStreamHeader {
    std::int64_t num = 0;
    std::int64_t gen = 0;
    Object dict;
};
// Checks that `offset` holds a /Type /XRef stream and returns its header.
XrefStreamHeader readXrefStreamDict(std::span<const std::uint8_t> bytes, std::size_t offset);

struct XrefStreamSection {
    XrefEntries entries;
    std::int64_t size = 0;
    Object trailer;
};
XrefStreamSection parseCrossRefStream(std::span<const std::uint8_t> decoded, const Object& dict);

struct ObjStmMember {
    std::int64_t num = 0;
    Object value;
};
// The members of a decoded object stream, in header order.
std::vector<ObjStmMember> parseObjectStream(std::span<const std::uint8_t> decoded, const Object& dict);

struct Trailer {
    std::int64_t size = 0;
    Ref root;
    Object raw;
    std::optional<Ref> info;
    std::optional<std::int64_t> prev;
    Object encrypt;  // a reference or the dictionary itself; null when absent
    std::optional<std::pair<std::string, std::string>> id;
};
Trailer typeTrailer(const Object& dict);

}  // namespace qor::pdf
