// Streaming writer: every byte goes to the caller's callback as soon as it is
// known, and offsets count everything emitted. Streamed entries write zero CRC
// and sizes in their local header and the real ones in a data descriptor
// after the data; the central directory always has the real values.
#include "fw/checksum.h"
#include "fw/deflate.h"
#include "fw/zip.h"
#include "fw/zip_records.h"

namespace qor::fw {

using namespace zip_records;

// `offset` and `written` grow over the whole archive until finalize reads them, while the fields
// of the streamed entry are reused by each openEntry. That is why only one entry can be open at a
// time.
struct ZipStream::State {
    ZipEntryOptions options;
    ZipDataCallback ondata;
    std::uint64_t offset = 0;
    std::vector<std::pair<EntryFields, std::uint64_t>> written;  // fields and local header offset
    bool finished = false;

    // The streamed entry, while one is open.
    bool entryOpen = false;
    // Tells handles apart: once a second entry is open, the first handle still holds 1 while this
    // is 2, so its push is refused.
    std::size_t serial = 0;  // number of openEntry calls so far
    EntryFields current;
    std::uint64_t currentOffset = 0;
    Crc32 crc;
    std::uint64_t originalSize = 0;
    std::uint64_t compressedSize = 0;
    std::unique_ptr<DeflateStream> deflater;

    // Callers pass local buffers, so the callback must copy bytes it wants to keep.
    void emit(std::span<const std::uint8_t> bytes, bool final) {
        offset += bytes.size();
        ondata(bytes, final);
    }

    // Counts entry data only. Headers and descriptors go straight to emit and must stay out of
    // compressedSize.
    void emitData(std::span<const std::uint8_t> bytes) {
        compressedSize += bytes.size();
        emit(bytes, false);
    }

    void checkReady() const {
        if (finished) throwCompressionError(CompressErrc::StreamEnd);
        if (entryOpen) throw Error("ZipStream: an entry is still open");
    }

    void emitLocalHeader(const EntryFields& fields, bool streamed) {
        // Counts the entry about to be added; `offset` is still where its header will begin.
        checkWithoutZip64(written.size() + 1, offset);
        Bytes header(localHeaderSize(fields));
        RecordWriter w(header.data());
        writeLocalHeader(w, fields, streamed);
        emit(header, false);
    }

    void closeEntry() {
        // The totals are kept in 64 bits and are known only now, so they are tested just before
        // being narrowed.
        checkWithoutZip64(1, originalSize);
        checkWithoutZip64(1, compressedSize);
        current.crc = crc.get();
        current.originalSize = static_cast<std::uint32_t>(originalSize);
        current.compressedSize = static_cast<std::uint32_t>(compressedSize);
        std::uint8_t descriptor[kDescriptorSize];
        RecordWriter w(descriptor);
        w.u32(kDescriptorSignature);
        w.u32(current.crc);
        w.u32(current.compressedSize);
        w.u32(current.originalSize);
        emit(descriptor, false);
        // Comes after the descriptor is written, since the move empties `current`; openEntry
        // assigns it afresh.
        written.emplace_back(std::move(current), currentOffset);
        // push chooses between deflating and storing by whether this exists, so one left over
        // would compress a following level 0 entry.
        deflater.reset();
        entryOpen = false;
    }
};

ZipStream::ZipStream(ZipEntryOptions options, ZipDataCallback ondata) : state_(std::make_unique<State>()) {
    // emit calls the callback without testing it, so an empty one is refused here.
    if (!ondata) throwCompressionError(CompressErrc::NoHandler);
    state_->options = std::move(options);
    state_->ondata = std::move(ondata);
}

ZipStream::~ZipStream() = default;

void ZipStream::add(std::string_view name, std::span<const std::uint8_t> data, const ZipEntryOptions& options) {
    State& s = *state_;
    s.checkReady();
    const ZipEntryOptions own = overlay(s.options, options);
    EntryFields fields = describeEntry(name, own, false);
    Bytes deflated;
    const auto stored = encodeData(fields, data, own.level.value_or(6), deflated);
    // Taken before the header is emitted, because emit advances the offset.
    const std::uint64_t localOffset = s.offset;
    s.emitLocalHeader(fields, false);
    s.emit(stored, false);
    s.written.emplace_back(std::move(fields), localOffset);
}

// The handle points at this stream's State and must not be used after the stream is destroyed.
// entryOpen is set last, so a failure in the options or limits does not leave the stream blocked
// by a half-opened entry.
ZipStream::Entry ZipStream::openEntry(std::string_view name, const ZipEntryOptions& options) {
    State& s = *state_;
    s.checkReady();
    const ZipEntryOptions own = overlay(s.options, options);
    s.current = describeEntry(name, own, false);
    const int level = own.level.value_or(6);
    s.current.method = level == 0 ? kMethodStored : kMethodDeflated;
    s.currentOffset = s.offset;
    s.emitLocalHeader(s.current, true);
    s.crc.reset();
    s.originalSize = 0;
    s.compressedSize = 0;
    if (level != 0) {
        DeflateOptions deflateOptions;
        deflateOptions.level = level;
        // The deflater's own final flag is dropped: the end of an entry is not the end of the
        // archive.
        s.deflater = std::make_unique<DeflateStream>(
            deflateOptions, [&s](std::span<const std::uint8_t> bytes, bool) { s.emitData(bytes); });
    }
    s.entryOpen = true;
    return Entry(state_.get(), ++s.serial);
}

void ZipStream::Entry::push(std::span<const std::uint8_t> chunk, bool final) {
    State& s = *owner_;
    if (!s.entryOpen || serial_ != s.serial) throw Error("ZipStream entry already finalized");
    // CRC and original size cover the bytes before compression.
    s.crc.append(chunk);
    s.originalSize += chunk.size();
    if (s.deflater) {
        s.deflater->push(chunk, final);
    } else {
        s.emitData(chunk);
    }
    // Must follow the deflater's push, whose last output still counts towards compressedSize.
    if (final) s.closeEntry();
}

void ZipStream::finalize() {
    State& s = *state_;
    s.checkReady();
    const std::uint64_t directoryOffset = s.offset;
    std::size_t directorySize = 0;
    for (const auto& [fields, offset] : s.written) directorySize += centralHeaderSize(fields);
    // Testing the sum bounds the directory's offset and its size together.
    checkWithoutZip64(s.written.size(), directoryOffset + directorySize);
    // With no entries this is just the 22-byte end record.
    Bytes tail(directorySize + kEndRecordSize);
    RecordWriter w(tail.data());
    for (const auto& [fields, offset] : s.written) writeCentralHeader(w, fields, offset);
    writeEndRecord(w, s.written.size(), directorySize, directoryOffset);
    // Set before the last emit, so a callback that calls back into the stream is refused.
    s.finished = true;
    s.emit(tail, true);
}

}  // namespace qor::fw
