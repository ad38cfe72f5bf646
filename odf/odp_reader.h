// The OpenDocument presentation reader: a package opened as a presentation
// and its slides read one draw:page at a time as content.xml streams past.
// Each slide keeps what the conversion reads of it: its frames (the kind of
// their child, whether they are the title, a text box's paragraph texts)
// and the text of its speaker notes. Groups, shapes and tables on a slide
// are not read.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/formats.h"
#include "odf/odf_package.h"

namespace qor::odf {

struct SlideFrame {
    enum class Kind { None, TextBox, Image, Object };
    Kind kind = Kind::None;  // of the frame's child
    bool title = false;      // presentation:class="title"
    // A text box: the text of each element child (paragraph, list, ...),
    // every text node inside it run together.
    std::vector<std::string> texts;
};

struct Slide {
    std::string name;                // draw:name
    std::vector<SlideFrame> frames;  // the page's own draw:frame children, in order
    // presentation:notes: the text of each of its element children.
    std::optional<std::vector<std::string>> notes;
};

struct PresentationDocument : core::DocumentModel {
    OpenedDocument opened;  // package and side parts; content.xml is let go once read
    std::vector<Slide> slides;
};

// Fails as openDocument does ("odp: unexpected mimetype ..." for another
// kind of document).
std::unique_ptr<PresentationDocument> readOdp(std::span<const std::uint8_t> bytes, const PackageLimits& limits = {});

}  // namespace qor::odf
