// The document's one cross-reference index: assembled by walking the chain
// of sections from `startxref`, or rebuilt by scanning the whole file when
// the chain cannot be used.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fw/json.h"
#include "pdf/file_view.h"
#include "pdf/xref.h"

namespace qor::pdf {

// Something the reader met and worked around; the conversion reports it.
struct Loss {
    std::string code;
    std::string message;
    fw::Json context;
};

struct XrefSection {
    std::optional<std::size_t> at;  // nothing for a rebuilt index
    std::string kind;               // "table", "stream" or "rebuilt"
    // Its definitions that a newer section overrides; the others are the
    // index's own entries, kept once (a large file's index is big).
    XrefEntries shadowed;
};

// The index's entries in one array sorted by object number: a large file
// has hundreds of thousands, and a tree of them takes twice the memory.
class SortedXrefEntries {
public:
    using Item = std::pair<std::int64_t, XrefEntry>;
    using const_iterator = std::vector<Item>::const_iterator;

    SortedXrefEntries() = default;
    explicit SortedXrefEntries(const XrefEntries& entries);

    // Takes over the entries of `section` whose numbers are not here yet;
    // the others stay in `section`.
    void addNew(XrefEntries& section);

    const_iterator find(std::int64_t num) const noexcept;
    const_iterator begin() const noexcept { return items_.begin(); }
    const_iterator end() const noexcept { return items_.end(); }
    std::size_t size() const noexcept { return items_.size(); }

private:
    std::vector<Item> items_;
};

struct XrefIndex {
    SortedXrefEntries entries;          // the first definition met wins
    std::vector<XrefSection> sections;  // newest first
};

struct IndexedFile {
    XrefIndex index;
    Trailer trailer;
};

inline constexpr std::size_t kMaxXrefSections = 32;  // length of a /Prev chain (loops, huge chains)

// Fails with the ParseError of the first step that cannot be used. Tolerated
// table shapes are added to `losses`.
IndexedFile walkXrefChain(FileView& file, std::vector<Loss>& losses);
// Scans the whole file for objects and trailers; `cause` is the code of the
// error that made the walk fail. Fails only when no usable trailer results.
IndexedFile rebuildXref(std::span<const std::uint8_t> bytes, const std::string& cause, std::vector<Loss>& losses);

}  // namespace qor::pdf
