/*
 * Answers the page's script messages and passes it the files given at launch. The paths and the
 * page's "launch" request may come in either order: each is stored, and deliver replies once both
 * are there. At most one request waits at a time, and the bridge holds its own references to that
 * reply and its context until it is answered, replaced or the bridge is destroyed.
 */
#include "shell/bridge.h"

#include "shell/shell_log.h"

namespace qor::shell {

namespace {

// The signal detail in the constructor repeats this name, and both must change together.
constexpr const char* kHandlerName = "qor";

void replyJson(WebKitScriptMessageReply* reply, JSCContext* context, const fw::Json& value) {
    const std::string text = fw::writeJson(value);
    JSCValue* answer = jsc_value_new_from_json(context, text.c_str());
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
}

}  // namespace

Bridge::Bridge(WebKitUserContentManager* content, PageServer& server) : content_(content), server_(server) {
    // Connected before the handler is registered, so no early message is missed.
    g_signal_connect(content_, "script-message-with-reply-received::qor", G_CALLBACK(&Bridge::onMessage), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content_, kHandlerName, nullptr);
}

Bridge::~Bridge() {
    // Without this, a later message would call into a destroyed bridge. `content_` must still be
    // alive here.
    g_signal_handlers_disconnect_by_data(content_, this);
    if (waiting_) webkit_script_message_reply_unref(waiting_);
    if (waitingContext_) g_object_unref(waitingContext_);
}

void Bridge::launch(const std::vector<std::string>& paths) {
    // An empty list is not queued, so a waiting page is not answered with no files.
    if (paths.empty()) return;
    pending_.push_back(paths);
    deliver();
}

gboolean Bridge::onMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self) {
    static_cast<Bridge*>(self)->handle(value, reply);
    return TRUE;
}

void Bridge::handle(JSCValue* value, WebKitScriptMessageReply* reply) {
    JSCContext* context = jsc_value_get_context(value);
    fw::Json message;
    // A value without a JSON form gives null, and text that does not parse leaves `message` as it
    // was. Either way the command stays empty and the page gets an error reply.
    if (char* text = jsc_value_to_json(value, 0)) {
        try {
            message = fw::parseJson(text);
        } catch (const std::exception&) {
        }
        g_free(text);
    }
    const fw::Json* cmd = message.isObject() ? message.find("cmd") : nullptr;
    const std::string command = cmd && cmd->isString() ? cmd->asString() : "";
    if (command == "boot") {
        bootReport_ = message["report"];
        replyJson(reply, context, true);
    } else if (command == "launch") {
        // A reloaded page asks again: the old request is answered empty.
        if (waiting_) {
            replyJson(waiting_, waitingContext_, nullptr);
            webkit_script_message_reply_unref(waiting_);
            g_object_unref(waitingContext_);
        }
        // The answer may be sent long after this handler returns, so both objects need a reference
        // of their own.
        waiting_ = webkit_script_message_reply_ref(reply);
        waitingContext_ = JSC_CONTEXT(g_object_ref(context));
        deliver();
    } else {
        logLine("unknown page command refused: " + command);
        webkit_script_message_reply_return_error_message(reply, "unknown command");
    }
}

void Bridge::deliver() {
    if (!waiting_ || pending_.empty()) return;
    fw::Json files = fw::Json::array();
    for (const std::string& path : pending_.front()) files.push(server_.offer(path));
    // Each request takes one batch: after two queued launches, the page has to ask twice.
    pending_.erase(pending_.begin());
    fw::Json answer = fw::Json::object();
    answer.set("files", std::move(files));
    WebKitScriptMessageReply* reply = waiting_;
    JSCContext* context = waitingContext_;
    // The members are cleared before the reply goes out, so the request counts as answered, and
    // the locals carry the references to be released below.
    waiting_ = nullptr;
    waitingContext_ = nullptr;
    replyJson(reply, context, answer);
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
}

}  // namespace qor::shell
