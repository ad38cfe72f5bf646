// Whole ODP conversions of mutated presentations: package, streamed slide
// reader, converter and Markdown writer; the IR each conversion makes must
// pass the IR validator. The first byte chooses speaker notes (bit 0) and
// the input's form: a ZIP archive, or (bit 2) an entry table stored into an
// archive here, so mutations reach the XML directly:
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
#include "odf/odp_reader.h"
#include "odf/odp_to_ir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::uint8_t choice = data[0];
    // An exact-size copy lets AddressSanitizer see any over-read.
    std::vector<std::uint8_t> input(data + 1, data + size);
    try {
        if (choice & 4) input = qor::fuzzing::storedArchive(input);
        auto document = qor::odf::readOdp(input);
        auto conversion = qor::odf::odpToIr(*document, {.includeNotes = (choice & 1) != 0});
        if (!qor::core::validate(conversion.ir).ok) std::abort();
        qor::core::irToMd(conversion.ir, qor::fw::Json::Object{{"sourceName", "fuzz.odp"}});
    } catch (const qor::fw::Error&) {
        // Refused input: every fault must surface as one of the library's errors.
    }
    return 0;
}
