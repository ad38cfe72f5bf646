/*
 * Turns entry names, options and data into the headers and end record of a ZIP archive.
 * describeEntry starts an EntryFields with text, extra fields, flags and time, encodeData adds
 * method, CRC and sizes for whole data, and the write functions only serialize the result.
 * RecordWriter checks no bounds, so callers size the buffer first with localHeaderSize and
 * centralHeaderSize, which must stay in step with the bytes written. Limits are tested with
 * exceptions before values are narrowed to 16 or 32 bits.
 */
#include "fw/zip_records.h"

#include <ctime>

#include "fw/checksum.h"
#include "fw/deflate.h"
#include "fw/utf8.h"

namespace qor::fw::zip_records {
namespace {

bool hasNonAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

// Well-formed UTF-8 of caller text (lone surrogates and stray bytes replaced).
std::string utf8Text(std::string_view text) {
    const Bytes bytes = utf8::toBytes(text);
    return {bytes.begin(), bytes.end()};
}

// DOS date in the high half, time in the low half, from local calendar time.
std::uint32_t dosDateTime(ZipTime when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    // localtime_r returns null when the year cannot be represented, which is reported like any
    // other year out of range.
    if (!localtime_r(&seconds, &local)) throwCompressionError(CompressErrc::BadDate, "date not in range 1980-2099");
    const int year = local.tm_year + 1900;
    if (year < 1980 || year > 2099) throwCompressionError(CompressErrc::BadDate, "date not in range 1980-2099");
    // Year offset takes 7 bits, month 4, day 5, hour 5, minute 6 and halved seconds 5. 2024-03-15
    // 13:45:30 gives 44, 3, 15, 13, 45, 15, so 0x586F6DAF. An odd second is rounded down: 31 is
    // also stored as 15.
    return static_cast<std::uint32_t>(year - 1980) << 25 | static_cast<std::uint32_t>(local.tm_mon + 1) << 21 |
           static_cast<std::uint32_t>(local.tm_mday) << 16 | static_cast<std::uint32_t>(local.tm_hour) << 11 |
           static_cast<std::uint32_t>(local.tm_min) << 5 | static_cast<std::uint32_t>(local.tm_sec / 2);
}

// The first pass validates and adds up the sizes, so the second can write into a buffer of exact
// length. An empty map gives empty bytes.
Bytes encodeExtra(const std::map<std::uint16_t, Bytes>& fields) {
    std::size_t total = 0;
    for (const auto& [id, data] : fields) {
        if (data.size() > kZipMaxFieldLength) throwCompressionError(CompressErrc::ExtraTooLong, "extra field too long");
        // Two bytes of ID and two of length precede the data, so 5 bytes of data take 9.
        total += 4 + data.size();
    }
    // The fields share one 16-bit length in the headers.
    if (total > kZipMaxFieldLength) throwCompressionError(CompressErrc::ExtraTooLong, "extra field too long");
    Bytes out(total);
    RecordWriter w(out.data());
    for (const auto& [id, data] : fields) {  // std::map: ascending header IDs
        w.u16(id);
        w.u16(static_cast<std::uint32_t>(data.size()));
        w.bytes(data);
    }
    return out;
}

}  // namespace

// An option counts as set when it is present, so an own level of 0 still overrides the base. Extra
// fields are replaced as a whole map, not merged by ID.
ZipEntryOptions overlay(const ZipEntryOptions& base, const ZipEntryOptions& own) {
    ZipEntryOptions merged = base;
    if (own.level) merged.level = own.level;
    if (own.mtime) merged.mtime = own.mtime;
    if (own.comment) merged.comment = own.comment;
    if (own.extra) merged.extra = own.extra;
    return merged;
}

EntryFields describeEntry(std::string_view name, const ZipEntryOptions& options, bool utf8FlagFromComment) {
    EntryFields f;
    f.name = utf8Text(name);
    // Checked after conversion, because the header counts UTF-8 bytes and replacing malformed
    // input can change the length.
    if (f.name.size() > kZipMaxFieldLength) throwCompressionError(CompressErrc::NameTooLong, "filename too long");
    if (options.comment) f.comment = utf8Text(*options.comment);
    if (f.comment.size() > kZipMaxFieldLength) throwCompressionError(CompressErrc::NameTooLong, "comment too long");
    if (options.extra) f.extra = encodeExtra(*options.extra);
    // One flag covers both name and comment. An ASCII name with a non-ASCII comment sets it only
    // if the caller asked for that.
    if (hasNonAscii(f.name) || (utf8FlagFromComment && hasNonAscii(f.comment))) f.flags |= kFlagUtf8;
    f.dosTime = dosDateTime(options.mtime.value_or(std::chrono::system_clock::now()));
    return f;
}

// The returned span refers to `data` or `deflated`, so both must stay alive and unchanged until it
// has been written. At level 0 `deflated` is not touched.
std::span<const std::uint8_t> encodeData(EntryFields& fields, std::span<const std::uint8_t> data, int level,
                                         Bytes& deflated) {
    checkWithoutZip64(1, data.size());
    fields.crc = crc32(data);
    fields.originalSize = static_cast<std::uint32_t>(data.size());
    std::span<const std::uint8_t> stored = data;
    if (level == 0) {
        fields.method = kMethodStored;
    } else {
        fields.method = kMethodDeflated;
        DeflateOptions options;
        options.level = level;
        deflated = deflateSync(data, options);
        stored = deflated;
    }
    // Checked again because incompressible input can grow when deflated.
    checkWithoutZip64(1, stored.size());
    fields.compressedSize = static_cast<std::uint32_t>(stored.size());
    return stored;
}

std::size_t localHeaderSize(const EntryFields& f) { return kLocalHeaderSize + f.name.size() + f.extra.size(); }

// Only the central header carries the comment, so the local size leaves it out.
std::size_t centralHeaderSize(const EntryFields& f) {
    return kCentralHeaderSize + f.name.size() + f.extra.size() + f.comment.size();
}

void writeLocalHeader(RecordWriter& w, const EntryFields& f, bool streamed) {
    w.u32(kLocalSignature);
    w.u16(20);
    w.u16(f.flags | (streamed ? kFlagDataDescriptor : 0));
    w.u16(f.method);
    // Little-endian order puts the time half before the date half, as the format requires:
    // 0x586F6DAF becomes AF 6D 6F 58.
    w.u32(f.dosTime);
    w.u32(streamed ? 0 : f.crc);
    w.u32(streamed ? 0 : f.compressedSize);
    w.u32(streamed ? 0 : f.originalSize);
    w.u16(static_cast<std::uint32_t>(f.name.size()));
    w.u16(static_cast<std::uint32_t>(f.extra.size()));
    w.bytes(f.name);
    w.bytes(f.extra);
}

void writeCentralHeader(RecordWriter& w, const EntryFields& f, std::uint64_t localOffset) {
    w.u32(kCentralSignature);
    w.u16(20);  // version made by 2.0, host system MS-DOS
    w.u16(20);
    w.u16(f.flags);
    w.u16(f.method);
    w.u32(f.dosTime);
    w.u32(f.crc);
    w.u32(f.compressedSize);
    w.u32(f.originalSize);
    w.u16(static_cast<std::uint32_t>(f.name.size()));
    w.u16(static_cast<std::uint32_t>(f.extra.size()));
    w.u16(static_cast<std::uint32_t>(f.comment.size()));
    w.u16(0);  // disk number start
    w.u16(0);  // internal attributes
    w.u32(0);  // external attributes
    // Narrowed without a test here; the offset must already have passed checkWithoutZip64.
    w.u32(static_cast<std::uint32_t>(localOffset));
    w.bytes(f.name);
    w.bytes(f.extra);
    w.bytes(f.comment);
}

void writeEndRecord(RecordWriter& w, std::size_t count, std::uint64_t directorySize, std::uint64_t directoryOffset) {
    w.u32(kEndSignature);
    // This disk's number and the number of the disk where the directory starts: both 0 for a
    // single-part archive, which is also why the entry count appears twice below.
    w.u16(0);
    w.u16(0);
    w.u16(static_cast<std::uint32_t>(count));
    w.u16(static_cast<std::uint32_t>(count));
    w.u32(static_cast<std::uint32_t>(directorySize));
    w.u32(static_cast<std::uint32_t>(directoryOffset));
    // Length of the archive comment; with none, the record ends here.
    w.u16(0);
}

// Values equal to the limits pass. A caller with only one value to test gives a harmless 1 or 0
// for the other.
void checkWithoutZip64(std::size_t count, std::uint64_t sizeOrOffset) {
    if (count > kZipMaxEntries || sizeOrOffset > kZipMaxSize)
        throw Error("zip: more than 65,535 entries, or a size or offset of 4 GiB or more, needs ZIP64, "
                    "which this writer does not produce",
                    "zip/too-large");
}

}  // namespace qor::fw::zip_records
