// The module runtime: every library facility is a named module definition with
// a factory over its dependencies. A runtime creates each instance once, after
// its dependencies, caches it and shares it with every dependent.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "fw/error.h"
#include "fw/json.h"

namespace qor::fw {

class ModuleRuntime;

// Base of every module instance. The runtime treats instances as opaque apart
// from `dehydrate`, whose result `invalidate` hands back to the caller.
class Module {
public:
    virtual ~Module() = default;
    virtual std::optional<Json> dehydrate() { return std::nullopt; }
};
using ModulePtr = std::shared_ptr<Module>;

// What a factory receives: its dependencies' instances in the order of the
// definition's `dependencies`, and the runtime that resolves it (for modules
// that pick further modules at run time, such as the conversion entry).
struct FactoryContext {
    std::span<const ModulePtr> deps;
    ModuleRuntime& runtime;

    // The i-th dependency as the given type; fails when it is of another type.
    template <class T>
    std::shared_ptr<T> dep(std::size_t i) const {
        auto typed = i < deps.size() ? std::dynamic_pointer_cast<T>(deps[i]) : nullptr;
        if (!typed) throw Error("Module dependency " + std::to_string(i) + " has an unexpected type");
        return typed;
    }
};
using ModuleFactory = std::function<ModulePtr(const FactoryContext&)>;

struct ModuleDefinition;
using DefinitionPtr = std::shared_ptr<const ModuleDefinition>;

struct ModuleDefinition {
    std::string name;
    std::optional<std::string> version;  // absent reads as "0.0.0"
    std::optional<std::string> type;     // e.g. "fw.io.compress"
    std::vector<std::string> dependencies;  // names or name@version specifiers
    std::vector<DefinitionPtr> deps;        // the same dependencies' definitions, for registerDeep
    ModuleFactory factory;
};

// Cache of instances keyed "name@version"; callers may pass their own.
using InstanceTable = std::map<std::string, ModulePtr, std::less<>>;

struct ResolveOptions {
    std::optional<std::string> version;
    bool isolation = false;             // build afresh and cache nothing
    InstanceTable* instances = nullptr; // the caller's cache instead of the runtime's
};

struct ModuleFilter {
    std::optional<std::string> name;
    std::optional<std::string> version;
    std::optional<std::string> type;  // a type ending in "." matches by prefix
};

struct ModuleSnapshot {
    std::string name;
    std::string version;
    std::optional<std::string> type;
    std::vector<std::string> dependencies;
    bool latest = false;
    bool instantiated = false;
};

struct InvalidateOptions {
    bool cascade = false;  // also drop every module that depends on a target
};

struct InvalidateResult {
    std::vector<std::string> invalidated;             // keys dropped, in order
    std::vector<std::pair<std::string, Json>> state;  // dehydrate results by key
};

struct SerializedGraph {
    std::vector<std::string> list;       // keys, dependencies before dependents
    std::vector<DefinitionPtr> content;  // definitions with dependencies pinned to exact versions
};

// Semantic Versioning 2.0.0 precedence: -1, 0 or 1.
int compareVersions(std::string_view a, std::string_view b);

class ModuleRuntime {
public:
    // Module names that `invalidate` refuses to drop.
    static const std::vector<std::string>& neverSwap();

    ModuleRuntime() = default;
    ModuleRuntime(const ModuleRuntime&) = delete;
    ModuleRuntime& operator=(const ModuleRuntime&) = delete;

    ModuleRuntime& registerModule(DefinitionPtr definition);
    ModuleRuntime& registerAll(std::span<const DefinitionPtr> definitions);
    ModuleRuntime& registerDeep(const DefinitionPtr& definition);
    ModuleRuntime& registerAllDeep(std::span<const DefinitionPtr> definitions);

    ModulePtr resolve(std::string_view specifier, const ResolveOptions& options = {});
    template <class T>
    std::shared_ptr<T> resolveAs(std::string_view specifier, const ResolveOptions& options = {}) {
        auto typed = std::dynamic_pointer_cast<T>(resolve(specifier, options));
        if (!typed) throw Error("Module \"" + std::string(specifier) + "\" has an unexpected type");
        return typed;
    }
    std::vector<std::pair<std::string, ModulePtr>> resolveAll(std::span<const std::string> specifiers,
                                                              const ResolveOptions& options = {});

    bool unregister(std::string_view specifier, std::optional<std::string> version = std::nullopt);
    bool has(std::string_view name, std::optional<std::string_view> version = std::nullopt) const;
    std::vector<DefinitionPtr> list(const ModuleFilter& filter = {}) const;
    std::vector<ModuleSnapshot> snapshot(const ModuleFilter& filter = {}) const;
    InvalidateResult invalidate(std::string_view specifier, const InvalidateOptions& options = {});
    SerializedGraph serialize(std::span<const std::string> specifiers) const;

    // Free for the host; empty at construction.
    Json& context() { return context_; }

private:
    struct Entry {
        std::map<std::string, DefinitionPtr, std::less<>> versions;
        std::string latest;
    };

    ModulePtr resolveKeyed(const std::string& name, const std::string& version, const ResolveOptions& options,
                           std::vector<std::string>& chain);
    std::pair<std::string, std::string> locate(std::string_view specifier, const std::optional<std::string>& version) const;

    std::map<std::string, Entry, std::less<>> modules_;
    std::vector<std::pair<std::string, std::string>> order_;  // registration order of name/version pairs
    InstanceTable instances_;
    Json context_ = Json::object();
};

// ---------------------------------------------------------------- workers

struct WorkerContext {
    ModuleRuntime& runtime;                             // rebuilt from the parent's serialized graph
    std::vector<std::pair<std::string, ModulePtr>> libs;  // resolved `dependencies`
    Json args;
};

struct WorkerOptions {
    std::vector<std::string> dependencies;
    Json args;
};

// A background thread running one entry. `join` waits for it and returns the
// entry's result or rethrows its failure.
class Worker {
public:
    Worker(Worker&&) noexcept;
    Worker& operator=(Worker&&) noexcept;
    ~Worker();
    Json join();

private:
    friend Worker createWorker(const ModuleRuntime&, std::function<Json(WorkerContext&)>, WorkerOptions);
    struct State;
    explicit Worker(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Starts `entry` on a new thread with a runtime rebuilt from what
// `from.serialize(options.dependencies)` gives.
Worker createWorker(const ModuleRuntime& from, std::function<Json(WorkerContext&)> entry, WorkerOptions options = {});

}  // namespace qor::fw
