/*
 * Answers requests under the app's scheme, looking at the launch addresses first and the embedded
 * page files second. offer stores a file path under a random request path and hands the page its
 * URL; the page's later fetch arrives in answer, which removes the entry before it reads the file.
 * Every response, a 404 too, leaves through respond and so carries the same policy headers. The
 * table of launch paths has no lock, so offer and the request handler must run on one thread.
 */
#include "shell/page_server.h"

#include <sys/random.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fw/compress_error.h"
#include "shell/build_constants.h"
#include "shell/embedded_files.h"
#include "shell/shell_log.h"

namespace qor::shell {

namespace {

constexpr std::string_view kLaunchPrefix = "/.launch/";
constexpr std::size_t kTokenBytes = 32;

std::string randomToken() {
    unsigned char bytes[kTokenBytes];
    std::size_t got = 0;
    // getrandom may return fewer bytes than asked for, so each round continues where the last one
    // stopped.
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) throw std::runtime_error("no random bytes for a launch address");
        got += static_cast<std::size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        // The high half goes first: byte 0xA7 gives "a" and then "7", so 32 bytes make 64 digits.
        token.push_back(kHex[b >> 4]);
        token.push_back(kHex[b & 15]);
    }
    return token;
}

// Takes over the caller's reference to body and releases it at the end. The stream holds a
// reference of its own, so the bytes last while WebKit is still reading them.
void respond(WebKitURISchemeRequest* request, unsigned status, std::string_view type, GBytes* body) {
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
    webkit_uri_scheme_response_set_status(response, status, nullptr);
    webkit_uri_scheme_response_set_content_type(response, std::string(type).c_str());
    // With headers of its own, the response takes its type from them too.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", std::string(type).c_str());
    soup_message_headers_append(headers, "Content-Security-Policy", std::string(kContentSecurityPolicy).c_str());
    soup_message_headers_append(headers, "Permissions-Policy", std::string(kPermissionsPolicy).c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    // The response takes ownership of the headers, which is why they are not released below with
    // the other objects.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(body);
}

// Wraps the bytes without copying them: the vector moves to the heap, and the GBytes deletes it
// when its last reference goes.
GBytes* bytesOf(std::vector<std::uint8_t>&& data) {
    auto* owned = new std::vector<std::uint8_t>(std::move(data));
    return g_bytes_new_with_free_func(owned->data(), owned->size(),
                                      [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, owned);
}

void notFound(WebKitURISchemeRequest* request) {
    // 9 is the length of the text without its terminating zero.
    respond(request, 404, "text/plain", g_bytes_new_static("not found", 9));
}

}  // namespace

void PageServer::attach(WebKitWebContext* context) {
    const std::string scheme(kAppScheme);
    // The context keeps a bare pointer to this object and gets no destroy callback, so the server
    // must outlive the context's use of the scheme.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), &PageServer::onRequest, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

fw::Json PageServer::offer(const std::string& path) {
    const std::string requestPath = std::string(kLaunchPrefix) + randomToken();
    launchPaths_[requestPath] = path;
    struct stat info {};
    // A failed stat does not stop the offer; the page then sees size 0 and time 0, and a file that
    // cannot be opened shows up only when it is requested.
    const bool known = ::stat(path.c_str(), &info) == 0;
    fw::Json file = fw::Json::object();
    file.set("name", std::filesystem::path(path).filename().string());
    file.set("url", std::string(kAppOrigin) + requestPath);
    file.set("type", "");
    file.set("size", known ? static_cast<std::int64_t>(info.st_size) : 0);
    // Milliseconds since the epoch, the unit of JavaScript's File.lastModified: 1700000000 s and
    // 250000000 ns give 1700000000250.
    file.set("lastModified", known ? std::int64_t{info.st_mtim.tv_sec} * 1000 + info.st_mtim.tv_nsec / 1000000 : 0);
    return file;
}

void PageServer::onRequest(WebKitURISchemeRequest* request, gpointer self) {
    static_cast<PageServer*>(self)->answer(request);
}

void PageServer::answer(WebKitURISchemeRequest* request) {
    const std::string uri = webkit_uri_scheme_request_get_uri(request);
    const char* rawPath = webkit_uri_scheme_request_get_path(request);
    const std::string path = rawPath ? rawPath : "/";
    if (!uri.starts_with(std::string(kAppOrigin) + "/")) return notFound(request);

    if (const auto launch = launchPaths_.find(path); launch != launchPaths_.end()) {
        // Copied first, because erase destroys the string the iterator refers to. The entry is
        // gone even when the file then fails to open, so an address cannot be retried.
        const std::string file = launch->second;
        launchPaths_.erase(launch);  // each launch file is served once
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            logLine("the launch file could not be read: " + file);
            return notFound(request);
        }
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return respond(request, 200, "application/octet-stream", bytesOf(std::move(bytes)));
    }
    try {
        if (auto bytes = readEmbeddedFile(path)) {
            // readEmbeddedFile maps "/" to the entry page by itself, but mimeTypeOf would see an
            // empty name without a dot and answer "text/plain", so the mapping is repeated here.
            const std::string_view type = mimeTypeOf(path == "/" ? kApp.entryPage : path);
            return respond(request, 200, type, bytesOf(std::move(*bytes)));
        }
    } catch (const fw::CompressionError& e) {
        // After the log line control falls through to the 404, so the page cannot tell a damaged
        // file from an unknown one.
        logLine(std::string("embedded file damaged: ") + path + ": " + e.what());
    }
    notFound(request);
}

}  // namespace qor::shell
