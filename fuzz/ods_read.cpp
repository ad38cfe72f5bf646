// Whole ODS conversions of mutated spreadsheets: package, streamed sheet
// reader, converter and Markdown writer; the IR each conversion makes must
// pass the IR validator. The first byte chooses the sheet form (bits 0-1:
// table, csv, tsv), a small cell budget that sends most sheets to the sparse
// form (bit 3), and the input's form: a ZIP archive, or (bit 2) an entry
// table stored into an archive here, so mutations reach the XML directly:
// repeated [name length: 1 byte][name][data length: 2 bytes LE][data].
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
#include "odf/ods_reader.h"
#include "odf/ods_to_ir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::uint8_t choice = data[0];
    // An exact-size copy lets AddressSanitizer see any over-read.
    std::vector<std::uint8_t> input(data + 1, data + size);
    static const char* const forms[] = {"table", "csv", "tsv", "table"};
    qor::fw::Json options = qor::fw::Json::Object{{"sheets", forms[choice & 3]}};
    if (choice & 8) options.set("cellBudget", 50);
    try {
        if (choice & 4) input = qor::fuzzing::storedArchive(input);
        auto document = qor::odf::readOds(input);
        auto conversion = qor::odf::odsToIr(*document, options);
        if (!qor::core::validate(conversion.ir).ok) std::abort();
        qor::core::irToMd(conversion.ir, qor::fw::Json::Object{{"sourceName", "fuzz.ods"}});
    } catch (const qor::fw::Error&) {
        // Refused input: every fault must surface as one of the library's errors.
    }
    return 0;
}
