// The one-document bundle: the Markdown as NAME.md and its pictures in the
// folder NAME/, with the Markdown's picture links pointing into that folder.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/md_writer.h"

namespace qor::cli {

using BundleEntries = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

// Entries for the Markdown named `markdownName` ("report.md"): every picture
// asset with bytes (first of each name) as "report/NAME", then the Markdown.
BundleEntries bundleEntries(const std::string& markdownName, const std::string& markdown,
                            const std::vector<core::Asset>& assets);

// Every Markdown image whose target is exactly one of `names` made to point
// into `folder`.
std::string rewritePictureLinks(const std::string& markdown, const std::string& folder,
                                const std::vector<std::string>& names);

// The entries as ZIP archive bytes (deflated), as text for writing.
std::string zipBundle(const BundleEntries& entries);

}  // namespace qor::cli
