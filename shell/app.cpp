/*
 * Runs the desktop shell on GTK and WebKitGTK, with one web context and one content manager behind
 * its windows. The constructor sets up page serving, downloads, the start script and the bridge
 * before a view exists. run then builds and shows the main window, loads the entry page, hands
 * over the launch paths and blocks in the GTK loop. Signal handlers receive the App as a raw
 * pointer to count windows and track the placement, so it must outlive its windows.
 */
#include "shell/app.h"

#include <algorithm>
#include <iostream>

#include "shell/build_constants.h"
#include "shell/downloads.h"
#include "shell/host_info.h"
#include "shell/navigation.h"
#include "shell/shell_log.h"

namespace qor::shell {

void logLine(std::string_view text) { std::cerr << kLogPrefix << text << std::endl; }

namespace {

// GTK takes signed sizes: a stored 3000000000 becomes 2147483647 instead of a negative number.
int clampToInt(std::uint32_t v) { return v > INT32_MAX ? INT32_MAX : static_cast<int>(v); }

}  // namespace

App::App(std::vector<std::string> launchPaths) : launchPaths_(std::move(launchPaths)) {
    context_ = webkit_web_context_new();
    server_.attach(context_);
    attachDownloads(context_);
    content_ = webkit_user_content_manager_new();
    const std::string script = initializationScript(hostInfo());
    // Injected at document start, the script runs before the page's own scripts, and only in the
    // top frame, not in embedded ones.
    WebKitUserScript* user = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, user);
    webkit_user_script_unref(user);
    bridge_ = std::make_unique<Bridge>(content_, server_);
}

App::~App() {
    // The bridge disconnects its handler from `content_` when destroyed, so it has to go before
    // that reference is dropped. Left to member destruction, it would go afterwards.
    bridge_.reset();
    g_object_unref(content_);
    g_object_unref(context_);
}

WebKitWebView* App::newView(WebKitWebView* related) {
    // A view opened by a page is tied to its opener and takes the web context from it; only an
    // unrelated view names the context. Both get the shared content manager, and with it the
    // script and the bridge.
    auto* view = WEBKIT_WEB_VIEW(related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                        "user-content-manager", content_, nullptr)
                                         : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                                        "user-content-manager", content_, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    // The new view comes from newView too, so it carries the same policy and can open further
    // windows itself. It has no window and is not counted until "ready-to-show" arrives.
    attachNavigationPolicy(view, [this](WebKitWebView* from) {
        // A further window with the same setup, shown once its page is ready.
        WebKitWebView* created = newView(from);
        auto onReady = +[](WebKitWebView* v, gpointer self) {
            gtk_widget_show_all(GTK_WIDGET(static_cast<App*>(self)->newWindow(v)));
        };
        g_signal_connect(created, "ready-to-show", G_CALLBACK(onReady), this);
        return created;
    });
    return view;
}

GtkWindow* App::newWindow(WebKitWebView* view) {
    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window, std::string(kApp.windowTitle).c_str());
    gtk_window_set_role(window, std::string(kApp.windowLabel).c_str());
    gtk_window_set_icon_name(window, std::string(kApp.programName).c_str());
    gtk_window_set_default_size(window, kApp.initialWidth, kApp.initialHeight);
    GdkGeometry hints{};
    hints.min_width = kApp.minimumWidth;
    hints.min_height = kApp.minimumHeight;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    // The window takes over the view's floating reference, so the view goes away with its window.
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    ++openWindows_;
    auto onDestroy = +[](GtkWidget*, gpointer self) {
        // Closing one of two windows leaves the loop running; the last one ends gtk_main and so
        // run.
        if (--static_cast<App*>(self)->openWindows_ == 0) gtk_main_quit();
    };
    g_signal_connect(window, "destroy", G_CALLBACK(onDestroy), this);
    return window;
}

void App::createMainWindow() {
    mainView_ = newView(nullptr);
    mainWindow_ = newWindow(mainView_);
    // Hidden until the saved placement is applied, so it never jumps.
    if (const auto saved = readWindowState(windowStatePath())) {
        placement_ = *saved;
        // The normal size is set before maximizing, so the window has it to return to. Without a
        // saved state, the defaults from newWindow stand.
        gtk_window_set_default_size(mainWindow_, clampToInt(saved->width), clampToInt(saved->height));
        // The window manager keeps the window on screen; Wayland ignores the position.
        gtk_window_move(mainWindow_, saved->left, saved->top);
        if (saved->maximized) gtk_window_maximize(mainWindow_);
    }
    trackPlacement();
    auto onDelete = +[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
        // The placement is read here because the window still exists; by "destroy" it would be too
        // late to measure it.
        static_cast<App*>(self)->savePlacement();
        return FALSE;  // and close
    };
    g_signal_connect(mainWindow_, "delete-event", G_CALLBACK(onDelete), this);
}

void App::trackPlacement() {
    // The normal rectangle is the last one seen while not maximized.
    auto onConfigure = +[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
        static_cast<App*>(self)->refreshPlacement();
        // FALSE lets GTK go on with its own handling of the event.
        return FALSE;
    };
    auto onState = +[](GtkWidget*, GdkEventWindowState* event, gpointer self) -> gboolean {
        // Other state bits can be set at the same time, so only the maximized bit is tested.
        static_cast<App*>(self)->placement_.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
        return FALSE;
    };
    g_signal_connect(mainWindow_, "configure-event", G_CALLBACK(onConfigure), this);
    g_signal_connect(mainWindow_, "window-state-event", G_CALLBACK(onState), this);
}

void App::refreshPlacement() {
    if (gtk_window_is_maximized(mainWindow_)) return;  // keeps the last normal rectangle
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(mainWindow_, &x, &y);
    gtk_window_get_size(mainWindow_, &width, &height);
    placement_.left = x;
    placement_.top = y;
    // A negative value is raised to 0 first, since -1 cast to unsigned would be stored as
    // 4294967295.
    placement_.width = static_cast<std::uint32_t>(std::max(width, 0));
    placement_.height = static_cast<std::uint32_t>(std::max(height, 0));
}

void App::savePlacement() {
    refreshPlacement();
    // An empty string means success. A failed write is only logged and does not keep the window
    // from closing.
    if (const std::string error = writeWindowState(windowStatePath(), placement_); !error.empty())
        logLine("the window state was not saved: " + error);
}

void App::run() {
    createMainWindow();
    gtk_widget_show_all(GTK_WIDGET(mainWindow_));
    webkit_web_view_load_uri(mainView_, (std::string(kAppOrigin) + std::string(kApp.entryPage)).c_str());
    // The paths can be handed over before the page has loaded: the bridge queues them until the
    // page asks.
    bridge_->launch(launchPaths_);
    gtk_main();
}

}  // namespace qor::shell
