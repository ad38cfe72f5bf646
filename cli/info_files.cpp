#include "cli/commands.h"
#include "cli/io.h"
#include "cli/request.h"
#include "core/entry.h"

namespace qor::cli {

int printInfo(const Arguments& args) {
    fw::ModuleRuntime runtime;
    core::registerLibrary(runtime);
    auto radoz = runtime.resolveAs<core::RadozModule>("radoz");
    bool failed = false;
    for (const std::string& path : args.files) {
        try {
            // The time stamp is required by the entry's checks and used by
            // nothing here. The file is read where its reader asks: a large
            // PDF is never held whole.
            fw::Json request = buildRequest(args, path, {}, "1970-01-01T00:00:00.000Z");
            fw::Json info = radoz->info(request, openFileSource(path, args.maxInput));
            fw::Json summary = fw::Json::Object{{"file", path}};
            for (const auto& [name, value] : info.asObject()) summary.set(name, value);
            writeStdout(fw::writeJson(summary, 2) + "\n");
        } catch (const std::exception& e) {
            reportError(path, userMessage(e));
            failed = true;
        }
    }
    return failed ? 1 : 0;
}

}  // namespace qor::cli
