// qor-revivi-ra-zo: the desktop app. The whole application runs on one
// thread with an 8 MiB stack; the process's first thread waits for it.
#include <gtk/gtk.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/launch_files.h"
#include "shell/shell_log.h"
#include "shell/test_control.h"

namespace {

constexpr std::size_t kAppThreadStack = 8u << 20;

struct Arguments {
    int argc;
    char** argv;
    int status = 0;
};

void* application(void* data) {
    auto* args = static_cast<Arguments*>(data);
    try {
        gtk_init(&args->argc, &args->argv);  // takes its own options (--display...) out
        const std::vector<std::string> given(args->argv + 1, args->argv + args->argc);
        const std::vector<std::string> launch = qor::shell::launchFiles(given);
        qor::shell::App app(launch);
        qor::shell::startTestControl(app);
        app.run();
    } catch (const std::exception& e) {
        // The host description check: a build error that stops the program.
        std::fprintf(stderr, "%s\n", e.what());
        args->status = 1;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args{argc, argv};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kAppThreadStack);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, application, &args) != 0) {
        std::fputs("unable to create thread with 8MiB stack\n", stderr);
        return 1;
    }
    pthread_attr_destroy(&attributes);
    pthread_join(thread, nullptr);
    return args.status;
}
