// The optional HTML sanitiser for rendered HTML, and the URL policy it uses.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qor::md {

struct SanitizeOptions {
    std::optional<std::set<std::string>> allowedTags;  // replaces the default allow list
    // Element name (or "*" for every element) to allowed attribute names; replaces the default table.
    std::optional<std::map<std::string, std::set<std::string>>> allowedAttributes;
    bool dropDangerousContent = true;  // remove script, style, iframe ... with their content
    bool allowDataImage = false;       // data: pictures in img src
    std::vector<std::string> allowedSchemes = {"http", "https", "mailto", "tel", "ftp"};
};

struct Allowlist {
    std::set<std::string> tags;
    std::map<std::string, std::set<std::string>> attributes;
};
const Allowlist& defaultAllowlist();

// Filters HTML text down to the allowed elements and attributes.
std::string sanitizeHtml(std::string_view html, const SanitizeOptions& options = {});

struct UrlPolicy {
    bool allowDataImage = false;
    std::vector<std::string> allowedSchemes = {"http", "https", "mailto", "tel", "ftp"};
};
// Relative addresses and addresses with an allowed scheme are safe.
bool isSafeUrl(std::string_view url, const UrlPolicy& policy = {});

}  // namespace qor::md
