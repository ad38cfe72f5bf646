// Reading: the end record is found by a backward search, the central
// directory gives every entry's name, sizes, CRC and local header, and the
// local header only says where the data starts. Sizes and CRC always come from
// the central directory; encryption and data-descriptor flags are not read.
#include <algorithm>
#include <iterator>
#include <map>

#include "fw/checksum.h"
#include "fw/deflate.h"
#include "fw/utf8.h"
#include "fw/zip.h"
#include "fw/zip_records.h"

namespace qor::fw {

using namespace zip_records;

namespace {

// The end record may be followed by a comment of up to 65,535 bytes.
constexpr std::size_t kEndSearchWindow = kEndRecordSize + 65535 + 2;
constexpr std::uint32_t kZip64Marker = 0xFFFFFFFF;
constexpr std::uint16_t kZip64ExtraId = 1;

[[noreturn]] void invalid() { throwCompressionError(CompressErrc::BadFormatZip, "invalid zip data"); }

std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// Every read goes through here: a range that leaves the data is a format fault.
class Cursor {
public:
    explicit Cursor(std::span<const std::uint8_t> data) : data_(data) {}
    const std::uint8_t* at(std::uint64_t offset, std::uint64_t length) const {
        if (offset > data_.size() || length > data_.size() - offset) invalid();
        return data_.data() + offset;
    }
    std::span<const std::uint8_t> span(std::uint64_t offset, std::uint64_t length) const {
        return {at(offset, length), static_cast<std::size_t>(length)};
    }
    std::size_t size() const { return data_.size(); }

private:
    std::span<const std::uint8_t> data_;
};

std::size_t findEndRecord(const Cursor& in) {
    if (in.size() < kEndRecordSize) invalid();
    const std::size_t last = in.size() > kEndSearchWindow ? in.size() - kEndSearchWindow : 0;
    for (std::size_t at = in.size() - kEndRecordSize;; --at) {
        if (readU32(in.at(at, 4)) == kEndSignature) return at;
        if (at == last) invalid();
    }
}

struct Directory {
    std::uint64_t count;
    std::uint64_t offset;
};

Directory readDirectoryLocation(const Cursor& in, std::size_t end) {
    const std::uint8_t* record = in.at(end, kEndRecordSize);
    Directory dir{readU16(record + 8), readU32(record + 16)};
    if (dir.count == 0) return dir;
    if (dir.offset == kZip64Marker || dir.count == 0xFFFF) {
        // The ZIP64 locator ends where the end record starts; its low 32 bits
        // of the ZIP64 end record's position stand 12 bytes before it.
        if (end < 12) return dir;
        const std::uint64_t zip64End = readU32(in.at(end - 12, 4));
        if (zip64End + 4 <= in.size() && readU32(in.at(zip64End, 4)) == kZip64EndSignature) {
            const std::uint8_t* record64 = in.at(zip64End, 56);
            dir.count = readU32(record64 + 32);
            dir.offset = readU64(record64 + 48);
        }
    }
    return dir;
}

std::string decodeName(std::span<const std::uint8_t> raw, bool utf8Flag) {
    std::string name;
    if (utf8Flag) {
        name = utf8::fromBytes(raw);
    } else {
        name.reserve(raw.size());
        for (std::uint8_t b : raw) {  // ISO-8859-1: each byte is the code point of its value
            char buffer[2];
            name.append(buffer, utf8::encodeCodePoint(b, buffer));
        }
    }
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

struct CentralEntry {
    std::string name;
    std::uint16_t method;
    std::uint32_t crc;
    std::uint64_t compressedSize;
    std::uint64_t originalSize;
    std::uint64_t localOffset;
};

// Sizes or offset marked 0xFFFFFFFF are in the ZIP64 extra field (ID 1), in
// the order uncompressed, compressed, offset, each present only when marked.
void readZip64Fields(std::span<const std::uint8_t> extra, std::uint32_t rawOriginal, std::uint32_t rawCompressed,
                     std::uint32_t rawOffset, CentralEntry& e) {
    const Cursor fields(extra);
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        const std::uint16_t id = readU16(fields.at(at, 2));
        const std::uint16_t length = readU16(fields.at(at + 2, 2));
        const Cursor data(fields.span(at + 4, length));
        if (id == kZip64ExtraId) {
            std::size_t next = 0;
            auto take = [&] {
                const std::uint64_t value = readU64(data.at(next, 8));
                next += 8;
                return value;
            };
            if (rawOriginal == kZip64Marker) e.originalSize = take();
            if (rawCompressed == kZip64Marker) e.compressedSize = take();
            if (rawOffset == kZip64Marker) e.localOffset = take();
            return;
        }
        at += 4 + length;
    }
    invalid();  // marked as ZIP64 but no field to read the values from
}

// Reads one central directory header at `at`; returns the offset of the next.
std::uint64_t readCentralEntry(const Cursor& in, std::uint64_t at, CentralEntry& e) {
    const std::uint8_t* h = in.at(at, kCentralHeaderSize);
    const std::uint16_t flags = readU16(h + 8);
    e.method = readU16(h + 10);
    e.crc = readU32(h + 16);
    const std::uint32_t rawCompressed = readU32(h + 20);
    const std::uint32_t rawOriginal = readU32(h + 24);
    const std::uint16_t nameLength = readU16(h + 28);
    const std::uint16_t extraLength = readU16(h + 30);
    const std::uint16_t commentLength = readU16(h + 32);
    const std::uint32_t rawOffset = readU32(h + 42);
    e.name = decodeName(in.span(at + kCentralHeaderSize, nameLength), (flags & kFlagUtf8) != 0);
    const auto extra = in.span(at + kCentralHeaderSize + nameLength, extraLength);
    in.at(at + kCentralHeaderSize + nameLength + extraLength, commentLength);
    e.compressedSize = rawCompressed;
    e.originalSize = rawOriginal;
    e.localOffset = rawOffset;
    if (rawCompressed == kZip64Marker || rawOriginal == kZip64Marker || rawOffset == kZip64Marker)
        readZip64Fields(extra, rawOriginal, rawCompressed, rawOffset, e);
    return at + kCentralHeaderSize + nameLength + extraLength + commentLength;
}

// Entries whose local header and data overlap another's are refused: no
// writer makes them, and they are how a small archive claims an output many
// times its size (one deflated stream referenced by thousands of entries).
class ClaimedRanges {
public:
    void claim(std::uint64_t start, std::uint64_t end) {
        if (start == end) return;
        auto next = ranges_.upper_bound(start);
        if (next != ranges_.end() && next->first < end) invalid();
        if (next != ranges_.begin() && std::prev(next)->second > start) invalid();
        ranges_.emplace(start, end);
    }

private:
    std::map<std::uint64_t, std::uint64_t> ranges_;  // start -> end
};

std::span<const std::uint8_t> entryData(const Cursor& in, const CentralEntry& e) {
    const std::uint8_t* local = in.at(e.localOffset, kLocalHeaderSize);
    const std::uint64_t start = e.localOffset + kLocalHeaderSize + readU16(local + 26) + readU16(local + 28);
    return in.span(start, e.compressedSize);
}

[[noreturn]] void checksumFault(std::string_view name) {
    throwCompressionError(CompressErrc::Checksum, "zip: incorrect data check (CRC-32 or size mismatch) for " + quoted(name));
}

Bytes extract(const CentralEntry& e, std::span<const std::uint8_t> stored) {
    if (e.method == kMethodStored) return {stored.begin(), stored.end()};
    if (e.method != kMethodDeflated)
        throwCompressionError(CompressErrc::BadMethod, "unknown compression type " + std::to_string(e.method));
    // The buffer has the declared size, but never more than DEFLATE can
    // produce from the stored bytes; a shorter result fails verification.
    const std::uint64_t reachable = (static_cast<std::uint64_t>(stored.size()) + 1) * kZipMaxDeflateRatio;
    Bytes out(static_cast<std::size_t>(std::min(e.originalSize, reachable)));
    out.resize(inflateInto(stored, out));
    return out;
}

}  // namespace

bool isUnsafeZipPath(std::string_view name) {
    auto isSlash = [](char c) { return c == '/' || c == '\\'; };
    if (name.empty()) return false;
    if (name[0] == '/' || name.starts_with("\\\\")) return true;
    const bool letter = (name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z');
    if (letter && name.size() >= 3 && name[1] == ':' && isSlash(name[2])) return true;
    std::size_t segmentStart = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && !isSlash(name[i])) continue;
        if (name.substr(segmentStart, i - segmentStart) == "..") return true;
        segmentStart = i + 1;
    }
    return false;
}

ZipEntries unzipSync(std::span<const std::uint8_t> data, const UnzipOptions& options) {
    const Cursor in(data);
    const Directory dir = readDirectoryLocation(in, findEndRecord(in));
    ZipEntries entries;
    std::uint64_t budget = options.maxOutput.value_or(UINT64_MAX);
    std::uint64_t at = dir.offset;
    ClaimedRanges claimed;
    CentralEntry e;
    for (std::uint64_t i = 0; i < dir.count; ++i) {
        at = readCentralEntry(in, at, e);
        const auto stored = entryData(in, e);
        if (options.safe && isUnsafeZipPath(e.name))
            throwCompressionError(CompressErrc::UnsafePath, "zip-slip: unsafe entry path " + quoted(e.name));
        if (options.filter && !options.filter({e.name, e.compressedSize, e.originalSize, e.method})) continue;

        const std::uint64_t outputSize = e.method == kMethodStored ? e.compressedSize : e.originalSize;
        if (outputSize > budget)
            throwCompressionError(CompressErrc::MaxOut, "zip: output limit exceeded (maxOutput) at " + quoted(e.name));
        budget -= outputSize;
        claimed.claim(e.localOffset, static_cast<std::uint64_t>(stored.data() + stored.size() - data.data()));

        if (options.defer && (e.method == kMethodStored || e.method == kMethodDeflated) &&
            options.defer({e.name, e.compressedSize, e.originalSize, e.method})) {
            entries.defer({std::move(e.name), e.method, e.crc, e.originalSize, stored});
            continue;
        }
        Bytes bytes = extract(e, stored);
        if (options.verify && (bytes.size() != e.originalSize || crc32(bytes) != e.crc)) checksumFault(e.name);
        entries.set(std::move(e.name), std::move(bytes));
    }
    return entries;
}

void inflateEntry(const ZipDeferred& entry, const std::function<void(std::span<const std::uint8_t>)>& sink,
                  bool verify) {
    // Small input pieces keep each piece of output small, whatever the ratio.
    constexpr std::size_t kStoredPiece = std::size_t{256} << 10;
    constexpr std::size_t kDeflatedPiece = std::size_t{8} << 10;
    Crc32 crc;
    std::uint64_t produced = 0;
    auto deliver = [&](std::span<const std::uint8_t> piece) {
        // No more than the declared size, as the whole-entry buffer allows.
        if (piece.size() > entry.originalSize - produced)
            throwCompressionError(CompressErrc::BadStream, "output exceeds provided buffer");
        produced += piece.size();
        if (verify) crc.append(piece);
        if (!piece.empty()) sink(piece);
    };
    const std::span<const std::uint8_t> in = entry.stored;
    if (entry.method == kMethodStored) {
        for (std::size_t at = 0; at < in.size(); at += kStoredPiece)
            deliver(in.subspan(at, std::min(kStoredPiece, in.size() - at)));
    } else if (!in.empty()) {
        InflateStream inflater([&](std::span<const std::uint8_t> piece, bool) { deliver(piece); });
        for (std::size_t at = 0; !inflater.ended();) {
            const std::size_t size = std::min(kDeflatedPiece, in.size() - at);
            inflater.push(in.subspan(at, size), at + size == in.size());
            at += size;
        }
    }
    if (verify && (produced != entry.originalSize || crc.get() != entry.crc)) checksumFault(entry.name);
}

std::future<ZipEntries> unzip(Bytes data, UnzipOptions options) {
    return std::async(std::launch::deferred,
                      [data = std::move(data), options = std::move(options)] { return unzipSync(data, options); });
}

// ---------------------------------------------------------------- entry table

ZipEntries::ZipEntries(std::initializer_list<Item> items) {
    for (const auto& [name, bytes] : items) set(name, bytes);
}

void ZipEntries::set(std::string name, Bytes bytes) {
    auto found = index_.find(name);
    if (found != index_.end()) {
        items_[found->second].second = std::move(bytes);
        return;
    }
    index_.emplace(name, items_.size());
    items_.emplace_back(std::move(name), std::move(bytes));
}

const Bytes* ZipEntries::find(std::string_view name) const {
    auto found = index_.find(name);
    return found == index_.end() ? nullptr : &items_[found->second].second;
}

std::vector<ZipEntries::Item> ZipEntries::release() {
    index_.clear();
    return std::exchange(items_, {});
}

// ---------------------------------------------------------------- streaming reader

ZipStreamReader::ZipStreamReader(UnzipOptions options, FileCallback onfile)
    : options_(std::move(options)), onfile_(std::move(onfile)) {}

void ZipStreamReader::push(std::span<const std::uint8_t> chunk, bool final) {
    if (ended_) throwCompressionError(CompressErrc::StreamEnd);
    buffered_.insert(buffered_.end(), chunk.begin(), chunk.end());
    if (!final) return;
    ended_ = true;
    const ZipEntries entries = unzipSync(buffered_, options_);
    Bytes().swap(buffered_);
    for (std::size_t i = 0; i < entries.size(); ++i) onfile_(entries[i].first, entries[i].second, i + 1 == entries.size());
}

}  // namespace qor::fw
