// The desktop app: one web context serving the embedded page, the
// initialization script and the bridge shared by its windows, and the main
// window whose placement is kept between runs.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/bridge.h"
#include "shell/page_server.h"
#include "shell/window_state.h"

namespace qor::shell {

class App {
public:
    explicit App(std::vector<std::string> launchPaths);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Shows the main window and runs the event loop until the last window closes.
    void run();

    GtkWindow* mainWindow() const noexcept { return mainWindow_; }
    WebKitWebView* mainView() const noexcept { return mainView_; }
    const Bridge& bridge() const noexcept { return *bridge_; }
    // The main window's normal rectangle and maximized flag.
    const WindowState& placement() {
        refreshPlacement();
        return placement_;
    }

private:
    WebKitWebView* newView(WebKitWebView* related);
    GtkWindow* newWindow(WebKitWebView* view);
    void createMainWindow();
    void trackPlacement();
    void refreshPlacement();
    void savePlacement();

    WebKitWebContext* context_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;
    PageServer server_;
    std::unique_ptr<Bridge> bridge_;
    std::vector<std::string> launchPaths_;
    GtkWindow* mainWindow_ = nullptr;
    WebKitWebView* mainView_ = nullptr;
    WindowState placement_;
    int openWindows_ = 0;
};

}  // namespace qor::shell
