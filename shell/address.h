// Where a navigation or a new-window request may go.
#pragma once

#include <string_view>

namespace qor::shell {

enum class AddressOutcome {
    App,      // inside the application's own origin: stays in the web view
    Stay,     // about:, blob: or data:: stays in the web view
    Outside,  // http(s) with a host, or mailto: opened by the user's default handler
    Refused,  // anything else
};

AddressOutcome classifyAddress(std::string_view uri);

}  // namespace qor::shell
