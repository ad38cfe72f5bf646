// Whole DOCX conversions of mutated documents: package, reader, converter and
// Markdown writer. The first byte chooses the converter's options, the
// writer's footnotes (bit 4), whether the conversion owns the model (bit 2:
// it frees blocks as it goes; with a ZIP archive, the body is read while
// converting and each block written as it comes, as the entry does), and
// the input's form: a ZIP archive, or (bit 3) an entry table that skips the
// ZIP layer so mutations reach the XML and the document structure directly:
// repeated [name length: 1 byte][name][data length: 2 bytes LE][data].
// The IR each conversion makes must be valid.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/md_writer.h"
#include "fuzz/entry_table.h"
#include "fuzz/ir_check.h"
#include "fw/error.h"
#include "ooxml/docx_reader.h"
#include "ooxml/docx_to_ir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::uint8_t choice = data[0];
    // An exact-size copy lets AddressSanitizer see any over-read.
    std::vector<std::uint8_t> input(data + 1, data + size);
    qor::fw::Json include = qor::fw::Json::array();
    if (choice & 1) include.push("toc");
    if (choice & 2) include.push("layout");
    const qor::fw::Json source = qor::fw::Json::Object{{"sourceName", "fuzz.docx"}};
    const qor::fw::Json writerOptions = qor::fw::Json::Object{{"footnotes", (choice & 16) != 0}};
    try {
        qor::fw::Json options = qor::fw::Json::Object{{"include", include}};
        if ((choice & 4) && !(choice & 8)) {
            auto model = qor::ooxml::docx::readDocxDeferred(input);
            qor::core::MarkdownStream stream(writerOptions);
            auto conversion = qor::ooxml::docx::docxToIr(*model, options, [&](qor::fw::Json block) {
                qor::fuzz::requireValidIr(qor::core::doc({block}));
                stream.add(block);
            });
            qor::fuzz::requireValidIr(conversion.ir);
            stream.finish(conversion.ir, source);
            return 0;
        }
        std::unique_ptr<qor::ooxml::docx::DocxModel> model;
        if (choice & 8) {
            auto entries = qor::fuzzing::entryTable(input);
            auto package = std::make_shared<const qor::ooxml::Package>(qor::ooxml::packageFromEntries(std::move(entries)));
            model = qor::ooxml::docx::readDocxPackage(package);
        } else {
            model = qor::ooxml::docx::readDocx(input);
        }
        auto conversion = (choice & 4) ? qor::ooxml::docx::docxToIr(std::move(*model), options)
                                       : qor::ooxml::docx::docxToIr(*model, options);
        qor::fuzz::requireValidIr(conversion.ir);
        qor::core::irToMd(conversion.ir, source, writerOptions);
    } catch (const qor::fw::Error&) {
        // Refused input: every fault must surface as one of the library's errors.
    }
    return 0;
}
