// Answers the web view's requests under qor://app/: the embedded page files,
// and the launch files, each readable once under an unguessable address.
#pragma once

#include <webkit2/webkit2.h>

#include <map>
#include <string>

#include "fw/json.h"

namespace qor::shell {

class PageServer {
public:
    // Registers the scheme on the context as secure and CORS-enabled, so the
    // page is a secure context and may fetch and import its own files.
    void attach(WebKitWebContext* context);

    // Publishes a file for one read and returns its description for the
    // page: {name, url, type, size, lastModified}.
    fw::Json offer(const std::string& path);

private:
    static void onRequest(WebKitURISchemeRequest* request, gpointer self);
    void answer(WebKitURISchemeRequest* request);

    std::map<std::string, std::string> launchPaths_;  // request path -> file path
};

}  // namespace qor::shell
