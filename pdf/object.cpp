/*
 * Implements the lookups of the object model and the building of its shared values. Arrays,
 * dictionaries and streams are moved into shared constant storage, so copying an Object copies a
 * pointer, and a Dict has to be complete before it is wrapped. Lookups by key end in Dict::find(),
 * a linear search, and those that return a reference fall back to the one shared null. Chained
 * get() calls therefore need no check in between.
 */
#include "pdf/object.h"

#include <unordered_map>

namespace qor::pdf {

std::string_view typeName(ObjType type) noexcept {
    // Follows the order of ObjType, which in turn must match the order of the variant's
    // alternatives, because type() casts the variant's index.
    static constexpr std::string_view kNames[] = {"null",   "bool",  "int",  "real", "name",
                                                  "string", "array", "dict", "ref",  "stream"};
    return kNames[static_cast<std::size_t>(type)];
}

const Object& nullObject() noexcept {
    // Static, so a reference returned for a missing key stays valid after the dictionary searched
    // is gone.
    static const Object null;
    return null;
}

Object Object::array(Array items) { return Object(std::make_shared<const Array>(std::move(items))); }
Object Object::dict(Dict dict) { return Object(std::make_shared<const Dict>(std::move(dict))); }
Object Object::stream(Stream stream) { return Object(std::make_shared<const Stream>(std::move(stream))); }

const Dict* Object::dictOf() const noexcept {
    if (isDict()) return &asDict();
    if (isStream()) return &asStream().dict;
    return nullptr;
}

const Object& Object::get(std::string_view key) const noexcept {
    const Dict* dict = dictOf();
    return dict ? dict->get(key) : nullObject();
}

namespace {

// Up to this many entries, a dictionary's keys are compared pairwise for
// repeats, which costs less than hashing them.
constexpr std::size_t kPairwiseKeys = 16;

}  // namespace

Dict::Dict(std::vector<Entry> entries) {
    if (entries.size() <= kPairwiseKeys) {
        entries_ = std::move(entries);
        for (std::size_t i = 1; i < entries_.size();) {
            // The search stops at i at the latest, where the key meets itself. For A=1, B=2, A=3
            // the third entry finds first = 0, so A becomes 3 and the entry is erased, leaving
            // A=3, B=2. After an erase i stays put, since the next entry has moved into its place.
            std::size_t first = 0;
            while (entries_[first].first != entries_[i].first) ++first;
            if (first == i) {
                ++i;
                continue;
            }
            entries_[first].second = std::move(entries_[i].second);
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return;
    }
    // A hostile dictionary may hold a million keys: index them rather than
    // compare each with every other.
    std::unordered_map<std::string_view, std::size_t> seen;
    seen.reserve(entries.size());
    // Needed for more than speed: the map's keys view strings inside entries_, and a reallocation
    // could leave them dangling.
    entries_.reserve(entries.size());
    for (auto& entry : entries) {
        auto [it, fresh] = seen.try_emplace(entry.first, entries_.size());
        if (fresh) {
            entries_.push_back(std::move(entry));
            // The map's key must view the stored string, not the moved-from one.
            auto node = seen.extract(it);
            node.key() = entries_.back().first;
            seen.insert(std::move(node));
        } else {
            entries_[it->second].second = std::move(entry.second);
        }
    }
}

void Dict::set(std::string key, Object value) {
    for (auto& entry : entries_) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    entries_.emplace_back(std::move(key), std::move(value));
}

const Object* Dict::find(std::string_view key) const noexcept {
    for (const auto& entry : entries_) {
        if (entry.first == key) return &entry.second;
    }
    return nullptr;
}

const Object& Dict::get(std::string_view key) const noexcept {
    const Object* found = find(key);
    return found ? *found : nullObject();
}

}  // namespace qor::pdf
