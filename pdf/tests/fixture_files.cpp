/*
 * Loads fixture bytes and sends info requests for them through one module runtime that the tests
 * of a process share, registered on first use.
 */
#include <fstream>
#include <iterator>

#include "core/entry.h"
#include "pdf/tests/pdf_test_util.h"

namespace qor::pdf::testing {

std::vector<std::uint8_t> readFixture(const std::string& name) {
    // A file that cannot be opened gives an empty vector, not an error, so callers check for that.
    std::ifstream in(std::string(QOR_SOURCE_DIR) + "/pdf/tests/fixtures/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fw::ModuleRuntime& libraryRuntime() {
    static fw::ModuleRuntime runtime;
    // The comma expression makes registration part of a static's initialisation, so it runs once
    // however often this is called.
    static bool registered = (core::registerLibrary(runtime), true);
    (void)registered;
    return runtime;
}

fw::Json infoRequest(const std::string& fixture, const fw::Json& extra) {
    fw::Json request = fw::Json::Object{{"name", fixture},
                                        {"bytes", fw::Json::binary(readFixture(fixture))},
                                        {"convertedAt", "2024-01-01T00:00:00.000Z"}};
    // Extra keys are set last and replace the defaults above.
    for (const auto& [key, value] : extra.asObject()) request.set(key, value);
    return request;
}

fw::Json entryInfo(const std::string& fixture, const fw::Json& extra) {
    return libraryRuntime().resolveAs<core::RadozModule>("radoz")->info(infoRequest(fixture, extra));
}

}  // namespace qor::pdf::testing
