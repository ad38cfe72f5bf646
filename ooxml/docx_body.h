// Readers of WordprocessingML content: blocks (paragraphs, tables, content
// controls), inline items (runs, hyperlinks, tracked changes, fields) and
// run items (text, breaks, drawings). Elements the records keep go through
// the keeper, so the parsed tree may go once they are made. Recursion follows
// the element nesting, which the package's depth check bounds.
#pragma once

#include <string>

#include "fw/xml.h"
#include "ooxml/docx_model.h"

namespace qor::ooxml::docx {

// The blocks of a container (w:body, w:tc, w:hdr, w:ftr, a note,
// w:txbxContent, w:sdtContent). `extras` receives the other child elements
// (w:sectPr and w:background included; the caller picks those out).
Body parseBlocks(const fw::xml::Node& container, NodeKeeper& keep, RawNodes* extras = nullptr);

// Plain text of blocks: paragraphs and tables joined by line feeds; tabs,
// breaks and non-breaking hyphens as characters; content controls and simple
// fields are not entered.
std::string toText(const Body& body);
std::string paragraphText(const Block& paragraph);
// The text of a code paragraph: like a paragraph's text but also entering
// content controls and simple fields, and without non-breaking hyphens.
std::string codeText(const Block& paragraph);

// Every run of white space made one blank, leading and trailing ones dropped.
std::string collapseWhite(std::string_view text);

// A paragraph of one run holding `text`.
Block paragraph(std::string text);

}  // namespace qor::ooxml::docx
