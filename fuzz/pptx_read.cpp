// Whole PPTX conversions of mutated decks: package, reader, converter and
// Markdown writer. The first byte chooses whether notes are kept (bit 0),
// whether groups are read (bit 1), and the input's form: a ZIP archive, or
// (bit 4) an entry table (fuzz/entry_table.h). The slide limit is small so
// that mutations reach it. The IR each conversion makes must be valid.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/md_writer.h"
#include "fuzz/entry_table.h"
#include "fuzz/ir_check.h"
#include "fw/error.h"
#include "ooxml/pptx_reader.h"
#include "ooxml/pptx_to_ir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::uint8_t choice = data[0];
    // An exact-size copy lets AddressSanitizer see any over-read.
    std::vector<std::uint8_t> input(data + 1, data + size);
    qor::ooxml::pptx::ReadOptions options{.maxSlides = 64, .typedGroups = (choice & 2) != 0};
    try {
        std::unique_ptr<qor::ooxml::pptx::PptxModel> model;
        if (choice & 16) {
            auto package = std::make_shared<const qor::ooxml::Package>(
                qor::ooxml::packageFromEntries(qor::fuzzing::entryTable(input)));
            model = qor::ooxml::pptx::readPptxPackage(package, options);
        } else {
            model = qor::ooxml::pptx::readPptx(input, options);
        }
        auto conversion =
            qor::ooxml::pptx::pptxToIr(*model, qor::fw::Json::Object{{"includeNotes", (choice & 1) != 0}});
        qor::fuzz::requireValidIr(conversion.ir);
        qor::core::irToMd(conversion.ir, qor::fw::Json::Object{{"sourceName", "fuzz.pptx"}});
    } catch (const qor::fw::Error&) {
        // Refused input: every fault must surface as one of the library's errors.
    }
    return 0;
}
