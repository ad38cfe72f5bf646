// Link reference definitions: the map from normalised label to destination
// and title, and the parser of definitions at the start of a paragraph.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qor::md {

struct LinkReference {
    std::string destination;
    std::string title;
};

class RefMap {
public:
    // Stores the definition unless the label is empty or already defined: the first one wins.
    void add(std::string normalizedLabel, LinkReference reference);
    const LinkReference* find(std::string_view normalizedLabel) const;
    std::size_t size() const { return map_.size(); }
    const std::unordered_map<std::string, LinkReference>& entries() const { return map_; }

private:
    std::unordered_map<std::string, LinkReference> map_;
};

struct DefinitionsConsumed {
    std::size_t bytes = 0;  // text consumed from the start, line ends included
    int lines = 0;          // whole lines consumed
};

// Parses the definitions at the start of a paragraph's text into `refmap`.
DefinitionsConsumed parseReferenceDefinitions(std::string_view text, RefMap& refmap);

}  // namespace qor::md
