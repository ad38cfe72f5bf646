#include <fstream>
#include <iterator>

#include "pdf/tests/pdf_test_util.h"

namespace qor::pdf::testing {

std::vector<std::uint8_t> readFixture(const std::string& name) {
    std::ifstream in(std::string(QOR_SOURCE_DIR) + "/pdf/tests/fixtures/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace qor::pdf::testing
