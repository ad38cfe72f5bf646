// Reading the published example files (CommonMark and GFM) at run time.
#pragma once

#include <string>
#include <vector>

namespace qor::md::spectest {

struct Example {
    int number = 0;
    std::string section;
    std::string markdown;
    std::string html;
};

// The examples of a JSON file under the shared data folder, e.g. "commonmark/spec-tests.json".
std::vector<Example> loadExamples(const std::string& relativePath);

}  // namespace qor::md::spectest
