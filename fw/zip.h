// ZIP archives held in memory: reading into an ordered table of entry names
// and bytes, and writing such a table (or a tree of folders) back. Methods
// stored (0) and deflated (8); ZIP64 end records and sizes on reading (the
// writer produces no ZIP64 records); UTF-8 names.
//
// Reading never touches bytes outside the input: a record, name, extra field
// or entry data that runs past its end fails with EBADFORMAT "invalid zip
// data". All failures are CompressionError records (fw/compress_error.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "fw/compress_error.h"
#include "fw/error.h"

namespace qor::fw {

// ---------------------------------------------------------------- limits

// Largest DEFLATE expansion: one 258-byte match per two bits. A deflated entry
// never gets a buffer larger than this many times its compressed size, whatever
// size it declares (a tiny hostile entry cannot make us allocate gigabytes).
inline constexpr std::uint64_t kZipMaxDeflateRatio = 1032;
// The writer's reach without ZIP64 records: entry count, and every size and
// offset below 0xFFFFFFFF (which readers take as a ZIP64 marker).
inline constexpr std::size_t kZipMaxEntries = 65535;
inline constexpr std::uint64_t kZipMaxSize = 0xFFFFFFFEu;
// Name, comment and each extra field are 16-bit lengths in the records.
inline constexpr std::size_t kZipMaxFieldLength = 65535;

// ---------------------------------------------------------------- entry table

using Bytes = std::vector<std::uint8_t>;

// An entry left compressed by the reader, checked like the others but not
// inflated: `inflateEntry` streams its bytes later. `stored` is a view into
// the archive, which must outlive it.
struct ZipDeferred {
    std::string name;
    std::uint16_t method = 0;  // stored (0) or deflated (8)
    std::uint32_t crc = 0;
    std::uint64_t originalSize = 0;
    std::span<const std::uint8_t> stored;
};

// Ordered table from entry name ("/" as separator) to bytes. Names are plain
// keys, stored unchanged. Setting an existing name replaces its bytes and keeps
// its place.
class ZipEntries {
public:
    using Item = std::pair<std::string, Bytes>;

    ZipEntries() = default;
    ZipEntries(std::initializer_list<Item> items);

    void set(std::string name, Bytes bytes);
    const Bytes* find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name) != nullptr; }

    std::size_t size() const noexcept { return items_.size(); }
    bool empty() const noexcept { return items_.empty(); }
    auto begin() const noexcept { return items_.begin(); }
    auto end() const noexcept { return items_.end(); }
    const Item& operator[](std::size_t i) const { return items_[i]; }
    // Hands the items over in order (no bytes are copied) and leaves the table empty.
    std::vector<Item> release();

    // Entries the reader left compressed (see UnzipOptions::defer), in order.
    void defer(ZipDeferred entry) { deferred_.push_back(std::move(entry)); }
    const std::vector<ZipDeferred>& deferred() const noexcept { return deferred_; }

private:
    std::vector<Item> items_;
    std::vector<ZipDeferred> deferred_;
    std::map<std::string, std::size_t, std::less<>> index_;
};

// ---------------------------------------------------------------- reading

// What the filter sees before an entry is extracted.
struct ZipEntryInfo {
    std::string_view name;
    std::uint64_t size = 0;          // compressed size
    std::uint64_t originalSize = 0;  // declared uncompressed size
    std::uint16_t compression = 0;   // method number
};

struct UnzipOptions {
    // Called before each entry is extracted; false skips the entry. May throw to
    // abort the whole read (the package layers enforce their limits this way).
    std::function<bool(const ZipEntryInfo&)> filter;
    // Called after the filter for stored and deflated entries; true leaves
    // the entry compressed, in ZipEntries::deferred(), so that a large part
    // is inflated piece by piece instead of held whole. It still counts
    // against `maxOutput`.
    std::function<bool(const ZipEntryInfo&)> defer;
    // Total bytes that may be extracted; unlimited when absent.
    std::optional<std::uint64_t> maxOutput;
    bool safe = true;    // reject unsafe paths ("/x", "C:/x", "\\\\host", "a/../b")
    bool verify = true;  // test CRC-32 and size of every entry
};

ZipEntries unzipSync(std::span<const std::uint8_t> data, const UnzipOptions& options = {});

// Streams a deferred entry's bytes to `sink` in pieces of at most a few
// hundred KiB, then checks its size and CRC-32 (with `verify`); fails as
// unzipSync would have on that entry, possibly after some pieces went out.
void inflateEntry(const ZipDeferred& entry, const std::function<void(std::span<const std::uint8_t>)>& sink,
                  bool verify = true);

// Whether a name would escape the folder it is extracted into.
bool isUnsafeZipPath(std::string_view name);

// ---------------------------------------------------------------- writing

using ZipTime = std::chrono::system_clock::time_point;

// Options of one entry; absent members come from the level above.
struct ZipEntryOptions {
    std::optional<int> level;    // 0 stores, 1..9 deflate; default 6
    std::optional<ZipTime> mtime;  // default: the moment of writing (local calendar time is stored)
    std::optional<std::string> comment;
    std::optional<std::map<std::uint16_t, Bytes>> extra;  // header ID -> data, written in ID order
};

// The writer's input: files and folders in the order they are written.
struct ZipTreeItem;
using ZipTree = std::vector<ZipTreeItem>;
struct ZipTreeItem {
    std::string name;  // one path segment, or several joined by "/"
    std::variant<Bytes, ZipTree> content;  // a folder becomes an entry "name/" followed by its children
    ZipEntryOptions options;  // a folder's own options apply to its entry, not to its children
};

// The archive of a tree; `options` are the defaults of every entry.
Bytes zipSync(const ZipTree& tree, const ZipEntryOptions& options = {});
// The archive of a flat table, in its order.
Bytes zipSync(const ZipEntries& entries, const ZipEntryOptions& options = {});

// Deferred forms: the work runs in the caller's thread when the result is
// first asked for. The futures own their input.
std::future<ZipEntries> unzip(Bytes data, UnzipOptions options = {});
std::future<Bytes> zip(ZipTree tree, ZipEntryOptions options = {});

// ---------------------------------------------------------------- streaming

// Receives each piece of output; `final` only with the closing piece.
using ZipDataCallback = std::function<void(std::span<const std::uint8_t> bytes, bool final)>;

// Streaming writer. `add` writes a whole entry as `zipSync` would; `openEntry`
// starts an entry whose data arrives in pushes and is followed by a data
// descriptor; `finalize` writes the central directory as the final piece. At
// most one streamed entry is open at a time.
class ZipStream {
    struct State;

public:
    // A handle on one streamed entry; copies refer to the same entry.
    class Entry {
    public:
        // Feeds data; the final push writes the data descriptor and closes the entry.
        void push(std::span<const std::uint8_t> chunk, bool final = false);

    private:
        friend class ZipStream;
        Entry(State* owner, std::size_t serial) : owner_(owner), serial_(serial) {}
        State* owner_;
        std::size_t serial_;  // which openEntry call made it
    };

    ZipStream(ZipEntryOptions options, ZipDataCallback ondata);
    ~ZipStream();
    ZipStream(const ZipStream&) = delete;
    ZipStream& operator=(const ZipStream&) = delete;

    void add(std::string_view name, std::span<const std::uint8_t> data, const ZipEntryOptions& options = {});
    // The handle must not outlive the stream.
    Entry openEntry(std::string_view name, const ZipEntryOptions& options = {});
    void finalize();

private:
    std::unique_ptr<State> state_;
};

// Collects pushed chunks; the final push reads the archive with `unzipSync`
// and calls `onfile` for each entry in order, `last` for the last one.
class ZipStreamReader {
public:
    using FileCallback = std::function<void(const std::string& name, const Bytes& bytes, bool last)>;

    ZipStreamReader(UnzipOptions options, FileCallback onfile);
    void push(std::span<const std::uint8_t> chunk, bool final = false);

private:
    UnzipOptions options_;
    FileCallback onfile_;
    Bytes buffered_;
    bool ended_ = false;
};

}  // namespace qor::fw
