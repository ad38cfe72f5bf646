/*
 * Turns a JSON list of Markdown examples under QOR_DATA_DIR into records for the tests.
 */
#include "spec_examples.h"

#include <fstream>
#include <sstream>

#include "fw/json.h"

namespace qor::md::spectest {

std::vector<Example> loadExamples(const std::string& relativePath) {
    std::ifstream in(std::string(QOR_DATA_DIR) + "/" + relativePath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<Example> examples;
    // A file that cannot be opened yields an empty list instead of an exception, so the caller
    // sees only that there are no examples.
    if (!in) return examples;
    const fw::Json list = fw::parseJson(text.str());
    for (const auto& entry : list.asArray()) {
        Example example;
        // Unknown keys are skipped, and a missing one leaves the field's default, such as number
        // 0.
        for (const auto& [key, value] : entry.asObject()) {
            if (key == "example") example.number = static_cast<int>(value.asInt());
            else if (key == "section") example.section = value.asString();
            else if (key == "markdown") example.markdown = value.asString();
            else if (key == "html") example.html = value.asString();
        }
        examples.push_back(std::move(example));
    }
    return examples;
}

}  // namespace qor::md::spectest
