// Files handed to the page at start: the command-line arguments that name
// existing regular files, as canonical absolute paths, in command-line order.
#pragma once

#include <string>
#include <vector>

namespace qor::shell {

std::vector<std::string> launchFiles(const std::vector<std::string>& arguments);

}  // namespace qor::shell
