// An OpenDocument presentation to the IR, slide by slide: the title as a
// level-2 heading, the paragraphs of the other text boxes, and the speaker
// notes as a quotation when asked for. Pictures and embedded objects are
// dropped with a loss each.
#pragma once

#include "core/formats.h"
#include "odf/odp_reader.h"

namespace qor::odf {

struct OdpConvertOptions {
    bool includeNotes = false;

    // From a record with `includeNotes` (true or false; absent means false);
    // anything else fails with "radoz: bad include notes".
    static OdpConvertOptions fromJson(const fw::Json& options);
};

core::Conversion odpToIr(const PresentationDocument& document, const OdpConvertOptions& options = {});

}  // namespace qor::odf
