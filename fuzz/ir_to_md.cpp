// IR documents as JSON text: read, validate, and write every valid one as
// Markdown in each front matter mode, with and without a tight budget, notes
// left out or kept as footnotes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/ir.h"
#include "core/md_writer.h"
#include "fw/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the writer's options.
    std::uint8_t choice = data[0];
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    qor::fw::Json ir;
    try {
        ir = qor::core::withBinaryEscapes(qor::fw::parseJson(text, {.maxDepth = 128, .maxBytes = 1 << 20}));
    } catch (const qor::fw::Error&) {
        return 0;
    }
    if (!qor::core::validate(ir).ok) return 0;
    static const char* modes[] = {"full", "compact", "none"};
    qor::fw::Json opts = qor::fw::Json::Object{{"frontMatter", modes[choice % 3]}};
    if ((choice / 3) % 2) opts.set("footnotes", true);
    if (choice & 4)
        opts.set("outputBudget", qor::fw::Json::Object{{"bytes", 1 + (choice >> 3)}, {"overflow", "truncate"}});
    qor::fw::Json source = qor::fw::Json::Object{{"sourceName", "fuzz.docx"}, {"title", "t"}};
    try {
        qor::core::irToMd(ir, source, opts);
    } catch (const qor::fw::Error&) {
        // Only "output too large" may fail, and only without truncation.
        if (choice & 4) __builtin_trap();
    }
    return 0;
}
