/*
 * Converts a batch of inputs, sending each result to a file or to standard output. convertOne does
 * the work for one input and turns an exception into a failed Outcome, so one bad file does not
 * stop the others. convertFiles first settles the destinations and a single time stamp for the
 * whole batch, then goes through the files in turn or splits them among workers. The workers share
 * the outcome list, the failure flag and the progress line under one mutex. Standard output
 * follows the order of the inputs in both modes.
 */
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <mutex>

#include "cli/bundle.h"
#include "cli/destinations.h"
#include "cli/commands.h"
#include "cli/io.h"
#include "cli/request.h"
#include "core/entry.h"
#include "core/text.h"
#include "fw/error.h"

namespace qor::cli {

namespace {

using core::RadozModule;
using fw::Json;

// After a failure, or once the result is in its file, text is empty, so callers can pass it to
// writeStdout without checking ok first.
struct Outcome {
    bool ok = false;
    std::string text;   // what goes to standard output, when not written to a file
    std::string error;  // the failure's message
};

Outcome convertOne(RadozModule& radoz, const Arguments& args, const Destinations& destinations, std::size_t index,
                   const std::string& convertedAt) {
    Outcome outcome;
    const std::string& path = args.files[index];
    try {
        Json request = buildRequest(args, path, readFile(path, args.maxInput), convertedAt);
        if (args.ir) {
            core::ReadResult read = radoz.toIr(request);
            outcome.text = core::writeIrJson(read.conversion.ir, 2) + "\n";
        } else if (args.zip) {
            core::ConversionResult result = radoz.toMd(request);
            // The Markdown in the archive takes the archive's name, not the input's: a second
            // report.docx goes to report-2.zip, which holds report-2.md.
            std::string stem = std::filesystem::path(destinations.path(index)).stem().string();
            outcome.text = zipBundle(bundleEntries(stem + ".md", result.output.markdown, result.output.assets));
        } else {
            core::ConversionResult result = radoz.toMd(request);
            outcome.text = args.json ? fw::writeJson(core::toJson(result)) + "\n" : std::move(result.output.markdown);
        }
        if (!destinations.toStdout()) {
            writeFile(destinations.path(index), outcome.text);
            outcome.text.clear();
        }
        outcome.ok = true;
    } catch (const std::exception& e) {
        // A result that could not be written to its file is not printed instead.
        outcome.text.clear();
        outcome.error = userMessage(e);
    }
    return outcome;
}

// A "[done/total] name" line on a terminal's stderr while a batch runs.
class Progress {
public:
    Progress(const Arguments& args)
        : total_(args.files.size()), shown_(!args.quiet && args.files.size() > 1 && isatty(STDERR_FILENO)) {}

    void done(const std::string& name) {
        if (!shown_) return;
        std::lock_guard lock(mutex_);
        std::cerr << "\r\033[Kradoz: [" << ++count_ << "/" << total_ << "] " << name << std::flush;
    }

    void clear() {
        if (shown_ && count_) std::cerr << "\r\033[K" << std::flush;
    }

private:
    std::size_t total_;
    bool shown_;
    std::size_t count_ = 0;
    std::mutex mutex_;
};

}  // namespace

int convertFiles(const Arguments& args) {
    std::vector<std::string> stems;
    for (const std::string& file : args.files) stems.push_back(resultStem(file));
    Destinations destinations(args, stems);
    std::string convertedAt = args.convertedAt.value_or(core::currentIsoTime());
    fw::ModuleRuntime runtime;
    core::registerLibrary(runtime);

    std::vector<Outcome> outcomes(args.files.size());
    Progress progress(args);
    // A worker beyond the number of files would have nothing to do. With no files at all jobs is
    // 0, and the serial branch loops zero times.
    int jobs = std::min<int>(args.jobs, static_cast<int>(args.files.size()));
    bool failed = false;

    // With workers running, the caller must hold the mutex, since this sets the shared failure
    // flag. An error first wipes the progress line, so that its message starts on a clean line;
    // done then draws the progress again below it.
    auto finish = [&](std::size_t index, Outcome outcome) {
        if (!outcome.ok) {
            progress.clear();
            reportError(args.files[index], outcome.error);
            failed = true;
        }
        progress.done(args.files[index]);
        outcomes[index] = std::move(outcome);
    };

    if (jobs <= 1) {
        auto radoz = runtime.resolveAs<RadozModule>("radoz");
        for (std::size_t i = 0; i < args.files.size(); ++i) {
            Outcome outcome = convertOne(*radoz, args, destinations, i, convertedAt);
            // Print as we go: one file's Markdown at a time in memory.
            writeStdout(outcome.text);
            outcome.text.clear();
            finish(i, std::move(outcome));
        }
    } else {
        // Each worker registers the whole library on its own runtime (formats
        // are found by name, so no dependency list names them all) and takes
        // every jobs-th file.
        std::mutex mutex;
        std::vector<fw::Worker> workers;
        for (int w = 0; w < jobs; ++w) {
            auto entry = [&, w](fw::WorkerContext& context) -> Json {
                core::registerLibrary(context.runtime);
                auto radoz = context.runtime.resolveAs<RadozModule>("radoz");
                // With 3 jobs and 8 files, worker 1 takes files 1, 4 and 7, so no index is shared
                // between workers.
                for (std::size_t i = static_cast<std::size_t>(w); i < args.files.size(); i += static_cast<std::size_t>(jobs)) {
                    Outcome outcome = convertOne(*radoz, args, destinations, i, convertedAt);
                    // Taken after the conversion, so that only the bookkeeping is serial.
                    std::lock_guard lock(mutex);
                    finish(i, std::move(outcome));
                }
                return Json();
            };
            workers.push_back(fw::createWorker(runtime, entry));
        }
        for (auto& worker : workers) worker.join();
        // Workers finish in no fixed order, so texts wait until the joins and are then printed by
        // input index.
        for (const Outcome& outcome : outcomes) writeStdout(outcome.text);
    }
    progress.clear();
    return failed ? 1 : 0;
}

}  // namespace qor::cli
