// Navigation and new-window requests of a web view, classified by address:
// the app's own pages stay, http(s) and mailto open in the user's default
// handler, everything else is refused and logged.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>

namespace qor::shell {

// Makes a further application window for a new-window request inside the
// app's origin and returns its web view (nullptr when it could not).
using NewWindowFactory = std::function<WebKitWebView*(WebKitWebView* related)>;

void attachNavigationPolicy(WebKitWebView* view, NewWindowFactory newWindow);

// Opens an address with the desktop's default handler; failures are logged.
void openOutside(const char* uri);

}  // namespace qor::shell
