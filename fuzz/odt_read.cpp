// Whole ODT conversions of mutated documents: package, styles, text reader,
// converter and Markdown writer; the IR each conversion makes must pass the
// IR validator. The first byte chooses the converter's `include` (bit 0),
// the reader's optional passes (bit 1: notes, text boxes, headers and
// footers), the input's form: a ZIP archive, or (bit 2) an entry table
// stored into an archive here, so mutations reach the XML directly:
// repeated [name length: 1 byte][name][data length: 2 bytes LE][data];
// and (bit 3) whether the body is read while converting, each block
// written as it comes, as the entry does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "core/ir.h"
#include "core/md_writer.h"
#include "fuzz/entry_table.h"
#include "fw/error.h"
#include "odf/odt_reader.h"
#include "odf/odt_to_ir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::uint8_t choice = data[0];
    // An exact-size copy lets AddressSanitizer see any over-read.
    std::vector<std::uint8_t> input(data + 1, data + size);
    qor::odf::OdtReadOptions options;
    options.framesInRuns = options.elementsInRuns = options.semanticStyles = true;
    options.notes = options.textBoxes = options.headerFooterContent = (choice & 2) != 0;
    qor::fw::Json include = qor::fw::Json::array();
    if (choice & 1) include.push("toc");
    try {
        if (choice & 4) input = qor::fuzzing::storedArchive(input);
        const qor::fw::Json source = qor::fw::Json::Object{{"sourceName", "fuzz.odt"}};
        if (choice & 8) {
            auto document = qor::odf::readOdtDeferred(input, options);
            qor::core::MarkdownStream stream;
            auto conversion = qor::odf::odtToIr(*document, qor::fw::Json::Object{{"include", include}},
                                                [&](qor::fw::Json block) {
                                                    if (!qor::core::validate(qor::core::doc({block})).ok) std::abort();
                                                    stream.add(block);
                                                });
            if (!qor::core::validate(conversion.ir).ok) std::abort();
            stream.finish(conversion.ir, source);
            return 0;
        }
        auto document = qor::odf::readOdt(input, options);
        auto conversion = qor::odf::odtToIr(*document, qor::fw::Json::Object{{"include", include}});
        if (!qor::core::validate(conversion.ir).ok) std::abort();
        qor::core::irToMd(conversion.ir, source);
    } catch (const qor::fw::Error&) {
        // Refused input: every fault must surface as one of the library's errors.
    }
    return 0;
}
