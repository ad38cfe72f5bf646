/*
 * Sorts an address by its text alone, without decoding or normalising it. The scheme is cut out
 * first and picks the branch; only the app's own scheme and http(s) look further, at the origin or
 * the host. An address that fits no branch is refused.
 */
#include "shell/address.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "shell/build_constants.h"

namespace qor::shell {

namespace {

// The scheme, lower-cased; empty when the address has none (RFC 3986 3.1).
std::string schemeOf(std::string_view uri) {
    const std::size_t colon = uri.find(':');
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(uri[0]))) return {};
    std::string scheme;
    for (char c : uri.substr(0, colon)) {
        const auto u = static_cast<unsigned char>(c);
        // A colon further on does not make a scheme: in "a/b:c" the slash comes first, so the
        // result is empty and the address is refused.
        if (!std::isalnum(u) && c != '+' && c != '-' && c != '.') return {};
        scheme.push_back(static_cast<char>(std::tolower(u)));
    }
    return scheme;
}

// The authority's host after "//", without user information or port.
std::string_view hostOf(std::string_view uri, std::size_t schemeLength) {
    std::string_view rest = uri.substr(schemeLength + 1);
    if (!rest.starts_with("//")) return {};
    rest.remove_prefix(2);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    // An IPv6 host contains colons, so it ends at its bracket. If the bracket is missing, npos + 1
    // wraps to 0 and the host is empty.
    if (rest.starts_with('[')) return rest.substr(0, rest.find(']') + 1);
    return rest.substr(0, rest.find(':'));
}

}  // namespace

AddressOutcome classifyAddress(std::string_view uri) {
    const std::string scheme = schemeOf(uri);
    if (scheme.empty()) return AddressOutcome::Refused;
    if (scheme == kAppScheme) {
        // Exactly the app's origin: "qor://app.other/" or "qor://app@x/" is not it.
        std::string start(uri.substr(0, kAppOrigin.size()));
        std::transform(start.begin(), start.end(), start.begin(), [](unsigned char c) { return std::tolower(c); });
        // `start` is never longer than `uri`, so this substr cannot throw for an address shorter
        // than the origin.
        const std::string_view rest = uri.substr(start.size());
        const bool own = start == kAppOrigin && (rest.empty() || std::string_view("/?#").find(rest.front()) != std::string_view::npos);
        return own ? AddressOutcome::App : AddressOutcome::Refused;
    }
    if (scheme == "about" || scheme == "blob" || scheme == "data") return AddressOutcome::Stay;
    if (scheme == "http" || scheme == "https") return hostOf(uri, scheme.size()).empty() ? AddressOutcome::Refused : AddressOutcome::Outside;
    if (scheme == "mailto") return AddressOutcome::Outside;
    return AddressOutcome::Refused;
}

}  // namespace qor::shell
