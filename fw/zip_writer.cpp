// One-shot writing: the tree is flattened, every entry is encoded, and the
// archive is laid out in one buffer of its exact final size: local headers
// with their data, then the central directory, then the end record.
#include "fw/zip.h"
#include "fw/zip_records.h"

namespace qor::fw {

using namespace zip_records;

namespace {

struct FlatEntry {
    std::string name;
    const Bytes* data;  // null for a folder
    ZipEntryOptions options;
};

// Depth first in the tree's own order, with an explicit stack. A folder's
// entry takes its own options; its children take the options handed down to
// the folder.
std::vector<FlatEntry> flatten(const ZipTree& tree, const ZipEntryOptions& options) {
    struct Level {
        const ZipTree* items;
        std::size_t next;
        std::string prefix;
        ZipEntryOptions inherited;
    };
    std::vector<FlatEntry> flat;
    std::vector<Level> stack{{&tree, 0, "", options}};
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.items->size()) {
            stack.pop_back();
            continue;
        }
        const ZipTreeItem& item = (*level.items)[level.next++];
        const std::string path = level.prefix + item.name;
        ZipEntryOptions own = overlay(level.inherited, item.options);
        if (const auto* bytes = std::get_if<Bytes>(&item.content)) {
            flat.push_back({path, bytes, std::move(own)});
        } else {
            flat.push_back({path + "/", nullptr, std::move(own)});
            ZipEntryOptions handedDown = level.inherited;  // `level` is invalidated by the push below
            stack.push_back({&std::get<ZipTree>(item.content), 0, path + "/", std::move(handedDown)});
        }
        checkWithoutZip64(flat.size(), 0);
    }
    return flat;
}

struct Encoded {
    EntryFields fields;
    Bytes deflated;
    std::span<const std::uint8_t> stored;
};

Bytes layOut(std::vector<FlatEntry> flat) {
    checkWithoutZip64(flat.size(), 0);
    std::vector<Encoded> encoded(flat.size());
    std::uint64_t localSize = 0;
    std::uint64_t directorySize = 0;
    for (std::size_t i = 0; i < flat.size(); ++i) {
        Encoded& e = encoded[i];
        e.fields = describeEntry(flat[i].name, flat[i].options, true);
        static const Bytes kNoData;
        e.stored = encodeData(e.fields, flat[i].data ? *flat[i].data : kNoData, flat[i].options.level.value_or(6),
                              e.deflated);
        checkWithoutZip64(1, localSize);  // this entry's offset
        localSize += localHeaderSize(e.fields) + e.stored.size();
        directorySize += centralHeaderSize(e.fields);
    }
    checkWithoutZip64(1, localSize);
    checkWithoutZip64(1, directorySize);

    Bytes archive(static_cast<std::size_t>(localSize + directorySize + kEndRecordSize));
    RecordWriter w(archive.data());
    std::vector<std::uint64_t> offsets;
    offsets.reserve(encoded.size());
    for (const Encoded& e : encoded) {
        offsets.push_back(static_cast<std::uint64_t>(w.at() - archive.data()));
        writeLocalHeader(w, e.fields, false);
        w.bytes(e.stored);
    }
    for (std::size_t i = 0; i < encoded.size(); ++i) writeCentralHeader(w, encoded[i].fields, offsets[i]);
    writeEndRecord(w, encoded.size(), directorySize, localSize);
    return archive;
}

}  // namespace

Bytes zipSync(const ZipTree& tree, const ZipEntryOptions& options) { return layOut(flatten(tree, options)); }

Bytes zipSync(const ZipEntries& entries, const ZipEntryOptions& options) {
    std::vector<FlatEntry> flat;
    flat.reserve(entries.size());
    for (const auto& [name, bytes] : entries) flat.push_back({name, &bytes, options});
    return layOut(std::move(flat));
}

std::future<Bytes> zip(ZipTree tree, ZipEntryOptions options) {
    return std::async(std::launch::deferred,
                      [tree = std::move(tree), options = std::move(options)] { return zipSync(tree, options); });
}

}  // namespace qor::fw
