// Where each input's result goes: standard output, the file -o names, or
// NAME.md (.json, .zip) in the folder -o names.
#pragma once

#include <string>
#include <vector>

#include "cli/args.h"

namespace qor::cli {

class Destinations {
public:
    // `stems` name the results, one per input ("report" for report.docx).
    // Fails with std::invalid_argument when -o names one file for several inputs.
    Destinations(const Arguments& args, const std::vector<std::string>& stems);

    bool toStdout() const { return paths_.empty(); }
    const std::string& path(std::size_t index) const { return paths_[index]; }

private:
    std::vector<std::string> paths_;
};

// The name an input's results take: its file name without the extension,
// made a safe file name, or "document" where nothing is left.
std::string resultStem(const std::string& inputPath);

}  // namespace qor::cli
