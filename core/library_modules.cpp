// The one place that knows every package of the library: its modules and
// its format records. The conversion entry finds readers and converters by
// name at run time, so nothing else in core/ depends on a format folder.
#include <algorithm>

#include "core/entry.h"
#include "core/format_record.h"
#include "fw/archive_modules.h"
#include "fw/compression_modules.h"
#include "fw/hash_modules.h"
#include "md/md_modules.h"
#include "odf/odf_formats.h"
#include "odf/odf_modules.h"
#include "ooxml/ooxml_formats.h"
#include "ooxml/ooxml_modules.h"
#include "pdf/pdf_formats.h"
#include "pdf/pdf_modules.h"

namespace qor::core {

std::vector<fw::DefinitionPtr> libraryModules() {
    std::vector<fw::DefinitionPtr> modules;
    auto append = [&](const std::vector<fw::DefinitionPtr>& more) { modules.insert(modules.end(), more.begin(), more.end()); };
    std::vector<fw::DefinitionPtr> coreModules;
    fw::DefinitionPtr radoz = radozDefinition(coreModules);
    append(fw::compressionModules());
    append(fw::archiveModules());
    append(coreModules);
    append(md::mdModules());
    append(ooxml::ooxmlModules());
    append(pdf::pdfModules());
    append(odf::odfModules());
    modules.push_back(radoz);
    return modules;
}

std::span<const FormatRecord> formatRecords() {
    static const std::vector<FormatRecord> records = [] {
        std::vector<FormatRecord> all;
        for (auto folder : {ooxml::ooxmlFormats, odf::odfFormats, pdf::pdfFormats})
            for (FormatRecord& record : folder()) all.push_back(std::move(record));
        std::stable_sort(all.begin(), all.end(),
                         [](const FormatRecord& a, const FormatRecord& b) { return a.listOrder < b.listOrder; });
        return all;
    }();
    return records;
}

void registerLibrary(fw::ModuleRuntime& runtime) { runtime.registerAll(libraryModules()); }

}  // namespace qor::core
