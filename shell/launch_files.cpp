#include "shell/launch_files.h"

#include <filesystem>

namespace qor::shell {

std::vector<std::string> launchFiles(const std::vector<std::string>& arguments) {
    std::vector<std::string> files;
    for (const std::string& argument : arguments) {
        std::error_code ec;
        // Directories, missing paths and options such as "--help" are left out.
        if (argument.empty() || !std::filesystem::is_regular_file(argument, ec)) continue;
        const std::filesystem::path canonical = std::filesystem::canonical(argument, ec);
        if (!ec) files.push_back(canonical.string());
    }
    return files;
}

}  // namespace qor::shell
