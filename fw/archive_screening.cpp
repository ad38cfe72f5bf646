/*
 * Unzips an archive while adding up what its entries declare. unzipScreened hangs a Screening on
 * the reader's filter hook, where admit updates the running count and sum and calls the breach
 * handler once a limit is passed. The handler has to throw; if it returns, breach throws in its
 * place, so the unzip does not go on.
 */
#include "fw/archive_screening.h"

#include <stdexcept>

namespace qor::fw {

namespace {

// Counts entries and declared sizes over one archive.
class Screening {
public:
    Screening(const ArchiveScreenLimits& limits, const ArchiveBreachHandler& onBreach)
        : limits_(limits), onBreach_(onBreach) {}

    // The checks run in a fixed order, so an entry that breaks several limits is reported for the
    // first. Limits are inclusive: maxParts = 3 admits three entries and the fourth is a breach.
    void admit(const ZipEntryInfo& entry) {
        ++parts_;
        if (limits_.maxParts && parts_ > limits_.maxParts)
            breach(ArchiveLimit::Parts, Json::Object{{"limit", "maxParts"},
                                                     {"max", limits_.maxParts},
                                                     {"actual", parts_},
                                                     {"name", entry.name}});
        total_ += entry.originalSize;
        if (limits_.maxUncompressed && total_ > limits_.maxUncompressed)
            breach(ArchiveLimit::Uncompressed, Json::Object{{"limit", "maxUncompressed"},
                                                            {"max", limits_.maxUncompressed},
                                                            {"actual", total_},
                                                            {"name", entry.name}});
        // A compressed size of 0 would divide by zero, so such an entry counts only towards the
        // number and the total.
        if (limits_.maxRatio && entry.size > 0) {
            double ratio = static_cast<double>(entry.originalSize) / static_cast<double>(entry.size);
            if (ratio > static_cast<double>(limits_.maxRatio))
                breach(ArchiveLimit::Ratio, Json::Object{{"limit", "maxRatio"},
                                                         {"max", limits_.maxRatio},
                                                         {"name", entry.name},
                                                         {"ratio", ratio}});
        }
    }

private:
    void breach(ArchiveLimit limit, Json context) {
        onBreach_(ArchiveBreach{limit, std::move(context)});
        // A handler that returns would let the bomb through.
        throw std::logic_error("archive screening: the breach handler returned");
    }

    const ArchiveScreenLimits& limits_;
    const ArchiveBreachHandler& onBreach_;
    std::uint64_t parts_ = 0;
    std::uint64_t total_ = 0;
};

}  // namespace

ZipEntries unzipScreened(std::span<const std::uint8_t> bytes, const ArchiveScreenLimits& limits,
                         const ArchiveBreachHandler& onBreach, std::function<bool(const ZipEntryInfo&)> defer) {
    Screening screening(limits, onBreach);
    UnzipOptions options;
    // The filter drops no entry: it returns true or throws. Capturing by reference works because
    // unzipSync is called while screening is alive.
    options.filter = [&](const ZipEntryInfo& entry) {
        screening.admit(entry);
        return true;
    };
    options.defer = std::move(defer);
    return unzipSync(bytes, options);
}

}  // namespace qor::fw
