// The presentation model to the IR: slide after slide, the title as a
// level-2 heading, then each text paragraph and picture in shape order, the
// speaker notes as a quote when asked for; tables, charts and other frames
// are recorded as losses.
#pragma once

#include "core/formats.h"
#include "ooxml/pptx_model.h"

namespace qor::ooxml::pptx {

// Option `includeNotes` (true keeps each slide's notes as a quote after it).
core::Conversion pptxToIr(const PptxModel& model, const fw::Json& options);

}  // namespace qor::ooxml::pptx
