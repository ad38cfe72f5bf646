// The shell's log: one line on standard error with the "qor-native-shell: "
// prefix. Failures are logged and the program goes on.
#pragma once

#include <string_view>

namespace qor::shell {

void logLine(std::string_view text);

}  // namespace qor::shell
