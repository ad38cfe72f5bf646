// Whole XLSX conversions of mutated workbooks: package, reader, converter and
// Markdown writer. The first byte chooses the sheet form (bits 0-1: table,
// csv, tsv), a cell budget of 4 (bit 2: the sparse form), whether the
// conversion owns the model (bit 3), and the input's form: a ZIP archive, or
// (bit 4) an entry table (fuzz/entry_table.h). Limits are small so that
// mutations reach them. The IR each conversion makes must be valid.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/md_writer.h"
#include "fuzz/entry_table.h"
#include "fuzz/ir_check.h"
#include "fw/error.h"
#include "ooxml/xlsx_reader.h"
#include "ooxml/xlsx_to_ir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::uint8_t choice = data[0];
    // An exact-size copy lets AddressSanitizer see any over-read.
    std::vector<std::uint8_t> input(data + 1, data + size);
    static const char* const forms[] = {"table", "csv", "tsv", "table"};
    qor::fw::Json options = qor::fw::Json::Object{{"sheets", forms[choice & 3]}};
    if (choice & 4) options.set("cellBudget", 4);
    qor::ooxml::xlsx::ReadOptions limits;
    limits.sheet.maxCellsPerSheet = 100000;
    limits.sheet.maxRowsPerSheet = 10000;
    try {
        std::unique_ptr<qor::ooxml::xlsx::XlsxModel> model;
        if (choice & 16) {
            auto package = std::make_shared<const qor::ooxml::Package>(
                qor::ooxml::packageFromEntries(qor::fuzzing::entryTable(input)));
            model = qor::ooxml::xlsx::readXlsxPackage(package, limits);
        } else {
            model = qor::ooxml::xlsx::readXlsx(input, limits);
        }
        auto conversion = (choice & 8) ? qor::ooxml::xlsx::xlsxToIr(std::move(*model), options)
                                       : qor::ooxml::xlsx::xlsxToIr(*model, options);
        qor::fuzz::requireValidIr(conversion.ir);
        qor::core::irToMd(conversion.ir, qor::fw::Json::Object{{"sourceName", "fuzz.xlsx"}});
    } catch (const qor::fw::Error&) {
        // Refused input: every fault must surface as one of the library's errors.
    }
    return 0;
}
