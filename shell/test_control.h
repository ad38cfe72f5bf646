// A control for the end-to-end tests, on only when the environment has
// QOR_SHELL_TEST_CONTROL=1: one JSON command per line on standard input, one
// JSON answer per line on standard output, {"id", "value"} or {"id", "error"}.
//   {"id": 1, "eval": "script", "world": "test"}  evaluates in a script world
//       of its own (the page's DOM without its locked-down globals), or in the
//       page's own world when "world" is "page"
//   {"id": 2, "boot": true}      the boot script's report
//   {"id": 3, "window": true}    {left, top, width, height, maximized, uri}
//   {"id": 4, "screenshot": "PATH.png"}  the page as shown
//   {"id": 5, "close": true}     closes the main window as the user would
#pragma once

namespace qor::shell {

class App;

// Starts reading commands when the environment asks for it.
void startTestControl(App& app);

}  // namespace qor::shell
