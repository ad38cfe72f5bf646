// The byte layout of ZIP records, shared by the one-shot writer, the streaming
// writer and the reader. Internal to the zip implementation.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "fw/zip.h"

namespace qor::fw::zip_records {

inline constexpr std::uint32_t kLocalSignature = 0x04034B50;
inline constexpr std::uint32_t kCentralSignature = 0x02014B50;
inline constexpr std::uint32_t kEndSignature = 0x06054B50;
inline constexpr std::uint32_t kZip64EndSignature = 0x06064B50;
inline constexpr std::uint32_t kDescriptorSignature = 0x08074B50;

inline constexpr std::size_t kLocalHeaderSize = 30;
inline constexpr std::size_t kCentralHeaderSize = 46;
inline constexpr std::size_t kEndRecordSize = 22;
inline constexpr std::size_t kDescriptorSize = 16;

inline constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
inline constexpr std::uint16_t kFlagUtf8 = 0x0800;
inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflated = 8;

inline std::uint16_t readU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t readU32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::uint64_t readU64(const std::uint8_t* p) { return readU32(p) | static_cast<std::uint64_t>(readU32(p + 4)) << 32; }

// Writes little-endian fields into a buffer sized beforehand.
class RecordWriter {
public:
    explicit RecordWriter(std::uint8_t* at) : at_(at) {}
    void u16(std::uint32_t v) {
        at_[0] = static_cast<std::uint8_t>(v);
        at_[1] = static_cast<std::uint8_t>(v >> 8);
        at_ += 2;
    }
    void u32(std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void bytes(std::span<const std::uint8_t> b) {
        if (!b.empty()) std::memcpy(at_, b.data(), b.size());
        at_ += b.size();
    }
    void bytes(std::string_view s) { bytes({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}); }
    std::uint8_t* at() const { return at_; }

private:
    std::uint8_t* at_;
};

// Everything the local and central headers of one entry say about it.
struct EntryFields {
    std::string name;     // UTF-8
    std::string comment;  // UTF-8
    Bytes extra;          // encoded extra fields
    std::uint16_t flags = 0;
    std::uint16_t method = kMethodStored;
    std::uint32_t dosTime = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t originalSize = 0;
};

// Options of the level above overlaid with an entry's own.
ZipEntryOptions overlay(const ZipEntryOptions& base, const ZipEntryOptions& own);

// Name, comment, extra fields, flags and time of an entry (no data yet).
// `utf8FlagFromComment` decides whether a non-ASCII comment also sets the flag.
EntryFields describeEntry(std::string_view name, const ZipEntryOptions& options, bool utf8FlagFromComment);

// Sets method, CRC and sizes for whole data; returns the bytes to store, which
// are either `data` itself or the deflated copy held in `deflated`.
std::span<const std::uint8_t> encodeData(EntryFields& fields, std::span<const std::uint8_t> data, int level,
                                         Bytes& deflated);

std::size_t localHeaderSize(const EntryFields& f);
std::size_t centralHeaderSize(const EntryFields& f);
// A streamed entry's local header carries the descriptor flag and zero CRC and sizes.
void writeLocalHeader(RecordWriter& w, const EntryFields& f, bool streamed);
void writeCentralHeader(RecordWriter& w, const EntryFields& f, std::uint64_t localOffset);
void writeEndRecord(RecordWriter& w, std::size_t count, std::uint64_t directorySize, std::uint64_t directoryOffset);

// Fails unless count, sizes and offsets fit the records without ZIP64.
void checkWithoutZip64(std::size_t count, std::uint64_t sizeOrOffset);

}  // namespace qor::fw::zip_records
