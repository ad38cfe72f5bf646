// The one-document bundle: the Markdown as NAME.md and its pictures in the
// folder NAME/, with the Markdown's picture links pointing into that folder.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/md_writer.h"

namespace qor::cli {

using BundleEntries = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

// Entries for the Markdown named `markdownName` ("report.md"): each picture
// with bytes as "report/NAME", once per buffer (pictures that share bytes
// share the first one's file), then the Markdown.
BundleEntries bundleEntries(const std::string& markdownName, const std::string& markdown,
                            const std::vector<core::Asset>& assets);

// Every Markdown image whose target is a key of `files` made to point to its
// file in `folder`.
std::string rewritePictureLinks(const std::string& markdown, const std::string& folder,
                                const std::map<std::string, std::string, std::less<>>& files);

// The entries as ZIP archive bytes (deflated), as text for writing.
std::string zipBundle(const BundleEntries& entries);

}  // namespace qor::cli
