/*
 * Runs test commands from standard input against the app and prints the answers. The main loop
 * calls onInput when a line is ready, and run picks the command. Most are answered at once, but
 * evaluations and snapshots finish later in their callbacks, carried there by a heap-allocated
 * Pending. Answers can therefore come in another order than the commands, and the id tells which
 * is which.
 */
#include "shell/test_control.h"

#include <cstdlib>
#include <iostream>
#include <string>

#include "fw/json.h"
#include "shell/app.h"

namespace qor::shell {

namespace {

// A command waiting for WebKit: its id, and the file a snapshot goes to.
struct Pending {
    fw::Json id;
    std::string path;
};

void answer(const fw::Json& id, const char* member, fw::Json value) {
    fw::Json line = fw::Json::object();
    line.set("id", id);
    line.set(member, std::move(value));
    // endl flushes, so a test reading from a pipe gets the answer right away.
    std::cout << fw::writeJson(line) << std::endl;
}

// Answers a failed asynchronous call; true when there was nothing to answer with.
bool failed(const Pending& pending, bool got, GError* error, const char* fallback) {
    if (!got) answer(pending.id, "error", error ? error->message : fallback);
    // This frees the caller's error through a copy of the pointer, so callers must not touch their
    // own error afterwards. A null error is fine here.
    g_clear_error(&error);
    return !got;
}

void onEvaluated(GObject* view, GAsyncResult* result, gpointer data) {
    // Takes back the Pending that run allocated, so every return path frees it.
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (failed(*pending, value, error, "evaluation failed")) return;
    fw::Json json;
    // undefined has no JSON form, so the answer then carries a default-constructed value.
    if (!jsc_value_is_undefined(value)) {
        char* text = jsc_value_to_json(value, 0);
        try {
            json = text ? fw::parseJson(text) : fw::Json();
        } catch (const std::exception& e) {
            json = e.what();
        }
        g_free(text);
    }
    g_object_unref(value);
    answer(pending->id, "value", std::move(json));
}

void onSnapshot(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GError* error = nullptr;
    cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (failed(*pending, surface, error, "no snapshot")) return;
    // A relative path is resolved against the program's working directory. On success the answer
    // repeats the path as given.
    const cairo_status_t status = cairo_surface_write_to_png(surface, pending->path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) answer(pending->id, "error", cairo_status_to_string(status));
    else answer(pending->id, "value", pending->path);
}

void run(App& app, const std::string& text) {
    fw::Json command;
    try {
        command = fw::parseJson(text);
    } catch (const std::exception& e) {
        // A line that does not parse has no id to repeat, so the answer carries null instead.
        return answer(nullptr, "error", e.what());
    }
    const fw::Json id = command["id"];
    // The branches are tried in order and the first match wins, so a line with both "eval" and
    // "close" only evaluates. An "eval" or "screenshot" that is not a string falls through to the
    // branches after it.
    if (const fw::Json* script = command.find("eval"); script && script->isString()) {
        const fw::Json* world = command.find("world");
        const bool page = world && world->isString() && world->asString() == "page";
        // The text runs as the body of an async function: it needs a return statement to give a
        // value, and a returned promise is awaited. A null world name means the page's own world.
        webkit_web_view_call_async_javascript_function(app.mainView(), script->asString().c_str(), -1, nullptr,
                                                       page ? nullptr : "qor-test", nullptr, nullptr, onEvaluated,
                                                       new Pending{id, {}});
    } else if (command.has("boot")) {
        answer(id, "value", app.bridge().bootReport());
    } else if (command.has("window")) {
        const WindowState& p = app.placement();
        fw::Json w = fw::Json::object();
        w.set("left", p.left);
        w.set("top", p.top);
        w.set("width", static_cast<std::int64_t>(p.width));
        w.set("height", static_cast<std::int64_t>(p.height));
        w.set("maximized", p.maximized);
        const char* uri = webkit_web_view_get_uri(app.mainView());
        w.set("uri", uri ? uri : "");
        answer(id, "value", std::move(w));
    } else if (const fw::Json* path = command.find("screenshot"); path && path->isString()) {
        webkit_web_view_get_snapshot(app.mainView(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                                     nullptr, onSnapshot, new Pending{id, path->asString()});
    } else if (command.has("close")) {
        // Answered first, so the reply does not depend on what closing the window sets off.
        answer(id, "value", true);
        gtk_window_close(app.mainWindow());
    } else {
        answer(id, "error", "unknown command");
    }
}

gboolean onInput(GIOChannel* channel, GIOCondition condition, gpointer data) {
    // FALSE removes the watch for good, so no command is read after the input has closed or
    // failed.
    if (condition & (G_IO_HUP | G_IO_ERR)) return FALSE;
    gchar* line = nullptr;
    gsize length = 0;
    // Any other status ends the watch too, including the error for text that is not UTF-8, the
    // channel's default encoding. The line keeps its newline, which JSON treats as white space.
    if (g_io_channel_read_line(channel, &line, &length, nullptr, nullptr) != G_IO_STATUS_NORMAL) return FALSE;
    run(*static_cast<App*>(data), std::string(line, length));
    g_free(line);
    return TRUE;
}

}  // namespace

void startTestControl(App& app) {
    const char* on = std::getenv("QOR_SHELL_TEST_CONTROL");
    // Only the exact value "1" turns the control on; "true" or "01" leaves it off.
    if (!on || std::string(on) != "1") return;
    GIOChannel* input = g_io_channel_unix_new(0);
    // The watch holds a bare pointer to the app, so the app must live as long as the main loop can
    // still call onInput. It also takes its own reference to the channel, which lets the local one
    // go below.
    g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), onInput, &app);
    g_io_channel_unref(input);
}

}  // namespace qor::shell
