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

// A definition without version or type whose `dependencies` are the names of
// `deps`, for modules built from other definitions.
DefinitionPtr makeDefinition(std::string name, std::vector<DefinitionPtr> deps, ModuleFactory factory);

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

    // Fails with "Invalid module definition", `Invalid version "{v}" for module
    // "{name}"` or `Invalid type "{t}" for module "{name}"`, changing nothing.
    ModuleRuntime& registerModule(DefinitionPtr definition);
    ModuleRuntime& registerAll(std::span<const DefinitionPtr> definitions);
    // Registers the graph below `definition` through `deps`, dependencies
    // first; a name is visited once per walk, registered versions are kept.
    ModuleRuntime& registerDeep(const DefinitionPtr& definition);
    ModuleRuntime& registerAllDeep(std::span<const DefinitionPtr> definitions);

    // The instance of a specifier ("name" or "name@version"), built on first
    // use after its dependencies. The `version` option binds the named module
    // only; dependencies resolve by their own specifiers. Fails with
    // "Module not found: {name}[@{version}]" and, for a dependency cycle, with
    // "Module dependency cycle: a -> b -> a".
    ModulePtr resolve(std::string_view specifier, const ResolveOptions& options = {});
    template <class T>
    std::shared_ptr<T> resolveAs(std::string_view specifier, const ResolveOptions& options = {}) {
        auto typed = std::dynamic_pointer_cast<T>(resolve(specifier, options));
        if (!typed) throw Error("Module \"" + std::string(specifier) + "\" has an unexpected type");
        return typed;
    }
    // One entry per distinct specifier, in order (a record keyed by specifier).
    std::vector<std::pair<std::string, ModulePtr>> resolveAll(std::span<const std::string> specifiers,
                                                              const ResolveOptions& options = {});

    // Removes definitions (not cached instances); a removed latest falls back
    // to the greatest remaining version.
    bool unregister(std::string_view specifier, std::optional<std::string> version = std::nullopt);
    bool has(std::string_view name, std::optional<std::string_view> version = std::nullopt) const;
    // Registered definitions in registration order: names by first
    // registration, each name's versions by registration.
    std::vector<DefinitionPtr> list(const ModuleFilter& filter = {}) const;
    std::vector<ModuleSnapshot> snapshot(const ModuleFilter& filter = {}) const;
    // Drops cached instances of the runtime's own cache (with `cascade`, also
    // those of every dependent). Fails before dropping anything when a target
    // is in `neverSwap()`.
    InvalidateResult invalidate(std::string_view specifier, const InvalidateOptions& options = {});
    // The graph below the specifiers, dependencies first, with dependencies
    // pinned to exact versions. A dependency that is not registered is pinned
    // (to "0.0.0" when it names no version) but not listed.
    SerializedGraph serialize(std::span<const std::string> specifiers) const;

    // Free for the host; empty at construction.
    Json& context() { return context_; }

private:
    struct Entry {
        std::map<std::string, DefinitionPtr, std::less<>> versions;
        std::vector<std::string> order;  // versions in registration order
        std::string latest;
    };

    ModulePtr resolveKeyed(const std::string& name, const std::string& version, const ResolveOptions& options);
    std::pair<std::string, std::string> locate(std::string_view specifier, const std::optional<std::string>& version) const;
    // The name/version a dependency specifier points to: its own version, else
    // the name's latest; nullopt for a name that is not registered.
    std::optional<std::pair<std::string, std::string>> pointsTo(std::string_view specifier) const;

    std::map<std::string, Entry, std::less<>> modules_;
    std::vector<std::string> names_;  // names in registration order (list, snapshot, cascade)
    InstanceTable instances_;
    // Keys whose factories are running, outermost first: a key met again is a
    // dependency cycle (also through a factory that resolves at run time).
    std::vector<std::string> resolving_;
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
// `from.serialize(options.dependencies)` gives (serialize's failures are raised
// here, in the caller's thread). The worker's runtime shares the parent's
// definitions, so factories may run on both threads at once: they must not
// share unsynchronised mutable state. The worker runtime's `context` holds
// { "args": options.args }.
Worker createWorker(const ModuleRuntime& from, std::function<Json(WorkerContext&)> entry, WorkerOptions options = {});

}  // namespace qor::fw
