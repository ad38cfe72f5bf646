// The host description the page reads as `__qorNativeInfo`, and the
// initialization script that defines it and runs the boot script.
#pragma once

#include <string>
#include <string_view>

namespace qor::shell {

struct HostInfo {
    std::string platform;
    std::string version;
    std::string shell;
    std::string channel;
};

// This program's description: platform "linux" and the build constants.
HostInfo hostInfo();

// 1 to 64 characters, each an ASCII letter, a digit, "+", "-", "." or "_".
bool isValidHostValue(std::string_view value) noexcept;

// The script registered before the window exists: the host-description line
// followed by the boot script. Throws std::runtime_error with
// "qor-native-shell: unexpected host description value {value}" when a
// value fails the check.
std::string initializationScript(const HostInfo& info);

}  // namespace qor::shell
