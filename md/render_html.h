// The HTML renderer: writes a syntax tree as an HTML fragment.
#pragma once

#include <string>
#include <string_view>

#include "md/node.h"

namespace qor::md {

struct HtmlOptions {
    bool safe = true;               // raw HTML dropped, dangerous destinations blanked
    bool allowDataImage = false;    // data: picture addresses pass in safe mode
    std::string softbreak = "\n";   // written for a soft line break
    bool disallowedRawHtml = true;  // tag filter on raw HTML when safe mode is off
};

// Fails with RenderError "md/render-invalid-root" when `root` is null.
std::string renderHtml(const Node* root, const HtmlOptions& options = {});

// Whether a destination is blanked in safe mode: after leading white space it
// starts with "javascript:", "vbscript:", "file:" or "data:" (any case), data
// pictures excepted when allowed.
bool isDangerousUrl(std::string_view url, bool allowDataImage);
// Whether `text` at `pos` ('<') opens or closes a tag that the tag filter disarms.
bool isFilteredTag(std::string_view text, std::size_t pos);
// Whether a data: URL holds a picture of an allowed type ("data:image/png;...").
bool isDataImageUrl(std::string_view lowerUrl);

}  // namespace qor::md
