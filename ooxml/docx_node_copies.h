// The main part's tree is by far the largest thing a reading makes, and the
// records read from it need only a few of its elements: unmodelled ones,
// drawings and their text boxes. Copying those few lets the reader drop each
// body element's tree as soon as its blocks are made.
#pragma once

#include <unordered_map>

#include "fw/xml.h"
#include "ooxml/docx_model.h"

namespace qor::ooxml::docx {

// Points the raw nodes of records at deep copies made in another document.
// Each element is copied once however many records point to it; a copier
// serves one tree, whose nodes must stay alive while it is used.
class RawNodeCopier {
public:
    explicit RawNodeCopier(fw::xml::Document& into) : into_(into) {}

    void repoint(const fw::xml::Node*& node);
    void repoint(RawNodes& nodes);
    void repoint(Body& blocks);
    void repoint(SectionProps& props);
    void repoint(Styles& styles);
    void repoint(Numbering& numbering);
    void repoint(Settings& settings);
    void repoint(std::vector<Note>& notes);

private:
    void repoint(ParaProps& props);
    void repoint(RunProps& props);
    void repoint(std::vector<Inline>& inlines);

    fw::xml::Document& into_;
    std::unordered_map<const fw::xml::Node*, const fw::xml::Node*> copies_;
};

}  // namespace qor::ooxml::docx
