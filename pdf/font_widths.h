// The advance of each code of a font, in thousandths of text space: from
// /W and /DW for composite fonts, /Widths (scaled by the /FontMatrix of
// Type 3 fonts), or the standard 14 metrics, with a guess where none of
// these answers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "pdf/cmap_cid.h"
#include "pdf/encoding_tables.h"
#include "pdf/font_type.h"
#include "pdf/pages.h"

namespace qor::pdf {

struct Width {
    double value = 0;
    bool guessed = false;
};

class FontWidths {
public:
    // `encoding` is the simple font's encoding (null for composite fonts);
    // `hasCidMapping` whether a composite font maps its codes to CIDs.
    FontWidths(const TypedFont& font, const Resolver& resolve, const Encoding* encoding, bool hasCidMapping);

    // `cid` is the composite font's CID for the code (0 when unmapped);
    // simple fonts ignore it.
    Width width(std::uint32_t code, std::uint32_t cid) const;

private:
    enum class Source { Fixed, Widths, Standard14, Cid };
    Source source_ = Source::Fixed;
    Width fixed_{500, true};
    // /Widths
    std::int64_t firstChar_ = 0;
    std::vector<std::optional<double>> widths_;  // nothing for a non-numeric entry
    double missingWidth_ = 0, scale_ = 1;
    bool scaleGuessed_ = false;  // a Type 3 font without a usable /FontMatrix
    // standard 14
    std::array<Width, 256> standard14_{};  // by code, worked out once
    // /W and /DW, by CID
    std::vector<double> cidWidths_;  // NaN where /W says nothing
    bool cidWidthsGuessed_ = false;  // /W was cut short by a malformed run
    Width defaultWidth_{1000, false};

    void readWidths(const TypedFont& font, const Resolver& resolve);
    void readStandard14(const std::string& baseFont, const Encoding* encoding);
    void readCidWidths(const Object& descendant, const Resolver& resolve, bool hasCidMapping);
};

}  // namespace qor::pdf
