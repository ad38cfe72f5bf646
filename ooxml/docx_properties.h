// Readers of WordprocessingML property elements: w:rPr, w:pPr, w:sectPr and
// w:sdtPr, into the records of the document model.
#pragma once

#include <optional>
#include <string_view>

#include "fw/xml.h"
#include "ooxml/docx_model.h"

namespace qor::ooxml::docx {

RunProps parseRunProps(const fw::xml::Node& rPr, NodeKeeper& keep);
ParaProps parseParaProps(const fw::xml::Node& pPr, NodeKeeper& keep);
SectionProps parseSectionProps(const fw::xml::Node& sectPr, NodeKeeper& keep);
SdtProps parseSdtProps(const fw::xml::Node& sdtPr, NodeKeeper& keep);

// An on/off element: true when present without w:val or with any value but
// "0", "false" and "off".
bool onOff(const fw::xml::Node& element);
// The w:val attribute as text, or none.
std::optional<std::string> val(const fw::xml::Node& element);
// A decimal number, or none when the text is not one (or not finite).
std::optional<double> parseNumber(std::string_view text);
std::optional<std::int64_t> parseInteger(std::string_view text);
// A length in twentieths of a point; a value with a unit ("in", "pt", "pc",
// "pi", "cm", "mm") is converted and rounded.
std::optional<double> parseTwips(std::string_view text);

}  // namespace qor::ooxml::docx
