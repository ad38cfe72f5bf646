// Notes as GitHub Flavored Markdown footnotes: a reference "[^label]" where
// the note stood and its blocks as a definition at the end of the document.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace qor::core {

// Labels of one document's footnotes, each used once.
class FootnoteLabels {
public:
    // A custom mark where it makes a valid label not used yet, else the next
    // free number, counting from 1.
    std::string next(std::string_view mark);

private:
    std::set<std::string> used_;  // as Markdown matches them: case folded
    int number_ = 0;
};

// "[^label]:" and the Markdown of the note's blocks, every line after the
// first indented by four spaces so that it continues the definition.
std::string footnoteDefinition(std::string_view label, std::string_view blocks);

}  // namespace qor::core
