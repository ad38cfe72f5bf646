#include "cli/destinations.h"

#include <filesystem>
#include <map>
#include <stdexcept>

#include "core/text.h"

namespace qor::cli {

std::string resultStem(const std::string& inputPath) {
    // The stem names files and the bundle's picture folder: "...docx" must
    // not give "..", nor a name with a backslash a separator elsewhere.
    return core::safeFileName(std::filesystem::path(inputPath).stem().string(), "document");
}

Destinations::Destinations(const Arguments& args, const std::vector<std::string>& stems) {
    const std::string extension = args.zip ? ".zip" : args.ir || args.json ? ".json" : ".md";
    // Archives never go to standard output: the current folder by default.
    if (!args.output && !args.zip) return;
    std::string output = args.output.value_or(".");
    if (stems.size() == 1 && output.ends_with(extension)) {
        paths_.push_back(output);
        return;
    }
    if (output.ends_with(".md") || output.ends_with(".json") || output.ends_with(".zip"))
        throw std::invalid_argument("-o " + output + " names a file, but there are several inputs");
    std::map<std::string, int> used;
    for (const std::string& stem : stems) {
        // Two inputs of the same name must not overwrite each other.
        int repeat = used[stem]++;
        std::string name = repeat ? stem + "-" + std::to_string(repeat + 1) : stem;
        paths_.push_back((std::filesystem::path(output) / (name + extension)).string());
    }
}

}  // namespace qor::cli
