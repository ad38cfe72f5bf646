// JSON reader: any bytes either parse or fail with a parse error, and what
// parses writes text that reads back and writes again unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fw/error.h"
#include "fw/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    qor::fw::Json value;
    try {
        value = qor::fw::parseJson(text, {.maxDepth = 64, .maxBytes = 1 << 20});
    } catch (const qor::fw::Error&) {
        return 0;
    }
    std::string written = qor::fw::writeJson(value);
    if (qor::fw::writeJson(qor::fw::parseJson(written)) != written) __builtin_trap();
    return 0;
}
