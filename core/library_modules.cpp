// The one place that knows every package of the library: the conversion
// entry finds readers and converters by name at run time, so nothing else in
// core/ depends on a format folder.
#include "core/entry.h"
#include "fw/archive_modules.h"
#include "fw/compression_modules.h"
#include "fw/hash_modules.h"
#include "md/md_modules.h"
#include "odf/odf_modules.h"
#include "ooxml/ooxml_modules.h"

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
    append(odf::odfModules());
    modules.push_back(radoz);
    return modules;
}

void registerLibrary(fw::ModuleRuntime& runtime) { runtime.registerAll(libraryModules()); }

}  // namespace qor::core
