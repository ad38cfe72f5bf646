#include <string>
#include <string_view>

#include "cli/commands.h"
#include "cli/io.h"
#include "md/md.h"

namespace qor::cli {

int renderHtmlFiles(const Arguments& args) {
    // The engine's defaults (GFM, safe mode, tag filter), with front matter
    // cut off rather than shown as a paragraph, and a node limit that admits
    // any real document (the engine's own default suits the page's view).
    md::MdOptions options;
    options.html.safe = !args.unsafe;
    options.maxNodes = args.maxNodes;
    const auto engine = md::createMd(options);
    engine->use(md::frontMatterExtension());
    int status = 0;
    for (const std::string& path : args.files) {
        std::string html;
        try {
            const std::vector<std::uint8_t> bytes = readFile(path, args.maxInput);
            html = engine->renderHtml(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        } catch (const std::exception& e) {
            reportError(path, userMessage(e));
            status = 1;
            continue;
        }
        writeStdout(html);
    }
    return status;
}

}  // namespace qor::cli
