/*
 * Describes the host to the page as JavaScript source. The values come from the build constants,
 * are checked one by one, and are then pasted into a line of script that goes ahead of the boot
 * script, so the description exists by the time the boot script runs.
 */
#include "shell/host_info.h"

#include <stdexcept>

#include "shell/build_constants.h"

namespace qor::shell {

extern const unsigned char kBootScript[];
extern const std::size_t kBootScriptSize;

HostInfo hostInfo() {
    return {"linux", std::string(kApp.version), std::string(kApp.shellVersion), std::string(kApp.updateChannel)};
}

bool isValidHostValue(std::string_view value) noexcept {
    // The limit counts bytes. Every byte of a multi-byte UTF-8 character falls outside the ranges
    // below, so only ASCII text passes.
    if (value.empty() || value.size() > 64) return false;
    for (char c : value) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                        c == '-' || c == '.' || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::string initializationScript(const HostInfo& info) {
    // Checked values need no escaping inside the double-quoted literals below.
    for (const std::string* value : {&info.platform, &info.version, &info.shell, &info.channel})
        if (!isValidHostValue(*value))
            throw std::runtime_error(std::string(kLogPrefix) + "unexpected host description value " + *value);
    // The frozen object and the fixed property together keep later scripts from changing a member
    // or replacing the whole description.
    std::string script =
        "Object.defineProperty(globalThis, '__qorNativeInfo', {value: Object.freeze({native: true, platform: \"" +
        info.platform + "\", version: \"" + info.version + "\", shell: \"" + info.shell + "\", channel: \"" +
        info.channel + "\"}), writable: false, configurable: false, enumerable: false});\n";
    // The length is passed explicitly, so the script's bytes need no terminating zero.
    script.append(reinterpret_cast<const char*>(kBootScript), kBootScriptSize);
    return script;
}

}  // namespace qor::shell
