// Saving: a download the page starts (Download .md, Save all) asks where to
// save with the desktop's save dialog, as a browser set to ask would.
#pragma once

#include <webkit2/webkit2.h>

namespace qor::shell {

void attachDownloads(WebKitWebContext* context);

}  // namespace qor::shell
