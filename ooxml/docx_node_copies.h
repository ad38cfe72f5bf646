// The main part's tree is by far the largest thing a reading makes, and the
// records read from it need only a few of its elements: unmodelled ones,
// drawings and their text boxes. Copying those few lets the tree go before
// the rest of the package is read and the conversion begins.
#pragma once

#include "fw/xml.h"
#include "ooxml/docx_model.h"

namespace qor::ooxml::docx {

// Points every raw node of the model's body (its blocks, section properties,
// extras and background) at a deep copy made in `into`. Each element is
// copied once however many records point to it.
void copyBodyNodes(DocxModel& model, fw::xml::Document& into);

}  // namespace qor::ooxml::docx
