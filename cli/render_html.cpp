#include <iostream>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "cli/io.h"
#include "md/md.h"

namespace qor::cli {

int renderHtmlFiles(const Arguments& args) {
    // The engine's defaults (GFM, safe mode, tag filter), with front matter
    // cut off rather than shown as a paragraph.
    md::MdOptions options;
    options.html.safe = !args.unsafe;
    const auto engine = md::createMd(options);
    engine->use(md::frontMatterExtension());
    int status = 0;
    for (const std::string& path : args.files) {
        try {
            const std::vector<std::uint8_t> bytes = readFile(path);
            const std::string html =
                engine->renderHtml(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            std::cout << html << std::flush;
        } catch (const std::exception& e) {
            reportError(path, e.what());
            status = 1;
        }
    }
    return status;
}

}  // namespace qor::cli
