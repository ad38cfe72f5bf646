// The PPTX reader: a PresentationML package opened into the presentation
// model (pptx_model.h): the slide list in order, each slide's shape tree with
// text bodies, pictures, tables and charts, its notes text, and the layouts,
// masters and theme.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "fw/json.h"
#include "ooxml/pptx_model.h"

namespace qor::ooxml::pptx {

struct ReadOptions {
    ArchiveLimits archive;
    // Entries of the slide list: each distinct slide needs a part of its own,
    // so a longer list can only repeat slides.
    std::uint64_t maxSlides = DEFAULT_MAX_PARTS;
    // Groups of shapes read as groups; otherwise a group and all it holds
    // stay unread.
    bool typedGroups = false;

    // The defaults overlaid with the options record: the four archive limits
    // and `maxSlides` (non-negative integers, 0 switches a limit off), and
    // `typedGroups` (true or false).
    static ReadOptions fromJson(const fw::Json& options);
};

// Reads a PPTX file. Fails with the package's errors and ParseError
// "pptx/missing-officeDocument-rel", "pptx/missing-presentation-part",
// "pptx/invalid-presentation-xml", "pptx/invalid-part-xml",
// "pptx/limit-exceeded" and the bad-root errors of slides, layouts, masters,
// notes slides, charts and the theme ("pptx/sld-bad-root", ...,
// "pptx/theme-bad-root").
std::unique_ptr<PptxModel> readPptx(std::span<const std::uint8_t> bytes, const ReadOptions& options = {});
// The same on a package already opened.
std::unique_ptr<PptxModel> readPptxPackage(std::shared_ptr<const Package> package, const ReadOptions& options = {});

}  // namespace qor::ooxml::pptx
