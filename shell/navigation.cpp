/*
 * Decides what becomes of a view's navigations and new-window requests, based on classifyAddress.
 * The decide-policy handler lets the view load an address or drops it, and keepsAddress opens or
 * logs the dropped ones on the way. The create handler makes a further view through the caller's
 * factory, and only for the app's own addresses.
 */
#include "shell/navigation.h"

#include <string>

#include "shell/address.h"
#include "shell/shell_log.h"

namespace qor::shell {

namespace {

// Turns a missing request or address into "", so callers can classify the result and append it to
// a string without a null check. The text belongs to the request and must not be freed.
const char* requestUri(WebKitNavigationAction* action) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    return uri ? uri : "";
}

// Handles addresses that leave the web view; true when the view keeps it.
bool keepsAddress(const char* uri) {
    switch (classifyAddress(uri)) {
    case AddressOutcome::App:
    case AddressOutcome::Stay: return true;
    case AddressOutcome::Outside: openOutside(uri); return false;
    case AddressOutcome::Refused: logLine(std::string("refused navigation to ") + uri); return false;
    }
    // Reached only when no case matches; the address is then not loaded.
    return false;
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;  // responses: the engine's default
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    const char* uri = requestUri(webkit_navigation_policy_decision_get_navigation_action(navigation));
    if (keepsAddress(uri)) {
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_ignore(decision);
    }
    // TRUE tells WebKit that the decision has been made here, so its default handling does not run
    // as well.
    return TRUE;
}

GtkWidget* onCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer factory) {
    const char* uri = requestUri(action);
    // This is stricter than the navigation check: a Stay address may load in its own view but gets
    // no new window. For it keepsAddress does nothing, and its result is not needed here.
    if (classifyAddress(uri) != AddressOutcome::App) {
        keepsAddress(uri);  // opened outside or refused; no new view
        return nullptr;
    }
    WebKitWebView* created = (*static_cast<NewWindowFactory*>(factory))(view);
    if (!created) logLine("the new window was not created: no web view");
    return created ? GTK_WIDGET(created) : nullptr;
}

}  // namespace

void attachNavigationPolicy(WebKitWebView* view, NewWindowFactory newWindow) {
    // The handler outlives this call, so the factory moves to the heap. GLib runs the deleter
    // below when the handler is disconnected, at the latest when the view goes away.
    auto* factory = new NewWindowFactory(std::move(newWindow));
    g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);
    g_signal_connect_data(view, "create", G_CALLBACK(onCreate), factory,
                          [](gpointer p, GClosure*) { delete static_cast<NewWindowFactory*>(p); }, GConnectFlags(0));
}

void openOutside(const char* uri) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
        logLine(std::string("the link was not opened (") + (error ? error->message : "no handler") + "): " + uri);
        g_clear_error(&error);
    }
}

}  // namespace qor::shell
