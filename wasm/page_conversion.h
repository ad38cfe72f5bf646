// The converter page's conversion steps after its own validation and hashing:
// the format's reader and converter with the options its record gives the
// page, the title, and the Markdown writer.
#pragma once

#include <cstdint>
#include <span>

#include "core/entry.h"

namespace qor::wasm {

// `request` carries `format` and `sourceSha256`, already chosen and computed
// by the page, besides the page's own members (`name`, `convertedAt`, `opts`
// and the members the format records mark for the page).
core::MarkdownResult convertForPage(core::RadozModule& radoz, const core::Json& request,
                                    std::span<const std::uint8_t> bytes);

}  // namespace qor::wasm
