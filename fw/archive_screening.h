// Archive-bomb screening shared by the package layers (OPC and ODF): entry
// count, declared total size and per-entry ratio are checked from the central
// directory as the ZIP reader announces each entry, before it is inflated.
// Each layer passes its own limits and raises its own error from the callback.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "fw/json.h"
#include "fw/zip.h"

namespace qor::fw {

// 0 switches a check off.
struct ArchiveScreenLimits {
    std::uint64_t maxParts = 0;         // entries, directories included (entry-count bombs)
    std::uint64_t maxUncompressed = 0;  // declared uncompressed bytes in total (size bombs)
    std::uint64_t maxRatio = 0;         // uncompressed-to-compressed ratio of one entry (deflate bombs)
};

enum class ArchiveLimit { Parts, Uncompressed, Ratio };

// One broken limit. `context` names the limit ("maxParts", "maxUncompressed",
// "maxRatio"), its maximum and the entry name, with the actual count or sum
// ("actual") or the entry's ratio ("ratio").
struct ArchiveBreach {
    ArchiveLimit limit;
    Json context;
};

// Raises the caller's own error for a breach; it must throw.
using ArchiveBreachHandler = std::function<void(const ArchiveBreach&)>;

// Unzips `bytes` (safe paths, checked sizes and CRCs), calling `onBreach` for
// the first limit broken. Other failures of the archive reader pass through.
// Entries that `defer` picks stay compressed (UnzipOptions::defer), screened
// all the same.
ZipEntries unzipScreened(std::span<const std::uint8_t> bytes, const ArchiveScreenLimits& limits,
                         const ArchiveBreachHandler& onBreach,
                         std::function<bool(const ZipEntryInfo&)> defer = {});

}  // namespace qor::fw
