// The host bridge: the page's script messages to the host, each answered
// with a reply. Commands:
//   {cmd: "boot", report}  the boot script's report, kept for the log and tests
//   {cmd: "launch"}        answered with the next batch of launch files
//                          {files: [...]} as soon as there is one
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "fw/json.h"
#include "shell/page_server.h"

namespace qor::shell {

class Bridge {
public:
    Bridge(WebKitUserContentManager* content, PageServer& server);
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // Queues files for the page; delivered when the page asks for them.
    void launch(const std::vector<std::string>& paths);
    const fw::Json& bootReport() const noexcept { return bootReport_; }

private:
    static gboolean onMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self);
    void handle(JSCValue* value, WebKitScriptMessageReply* reply);
    void deliver();

    WebKitUserContentManager* content_;
    PageServer& server_;
    std::vector<std::vector<std::string>> pending_;  // batches not yet asked for
    WebKitScriptMessageReply* waiting_ = nullptr;   // the page's open "launch" request
    JSCContext* waitingContext_ = nullptr;
    fw::Json bootReport_;
};

}  // namespace qor::shell
