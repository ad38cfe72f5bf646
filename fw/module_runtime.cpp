/*
 * Keeps a registry of versioned module definitions and builds instances from them on demand.
 * Resolving turns a specifier into a name and version, builds the dependencies first, calls the
 * factory and caches the instance under "name@version". Invalidation drops cached instances, on
 * request with their dependents, and collects the state they give up. Serialization copies a
 * dependency graph with its versions pinned, and createWorker uses that copy to fill a separate
 * runtime on a new thread. modules_ and names_ change together, so lookups by a listed name rely
 * on finding an entry.
 */
#include "fw/module_runtime.h"

#include <algorithm>
#include <exception>
#include <set>

namespace qor::fw {

namespace {

// Stands in for a missing version, so unversioned modules share the same tables and keys.
// displayKey hides it again in cycle messages.
constexpr std::string_view kNoVersion = "0.0.0";

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
// JavaScript's \w without the u flag.
bool isWord(char c) { return isDigit(c) || isLower(c) || (c >= 'A' && c <= 'Z') || c == '_'; }

bool allDigits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), isDigit); }

// (0|[1-9]\d*)
bool isVersionNumber(std::string_view s) { return allDigits(s) && (s.size() == 1 || s[0] != '0'); }

// [\w.-]+
bool isIdentifierText(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return isWord(c) || c == '.' || c == '-'; });
}

// ^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(?:-[\w.-]+)?(?:\+[\w.-]+)?$
bool isValidVersion(std::string_view v) {
    // The build part is cut off first because it may contain a dash itself: in "1.2.3+a-b" the
    // dash does not start a pre-release.
    if (auto plus = v.find('+'); plus != std::string_view::npos) {
        if (!isIdentifierText(v.substr(plus + 1))) return false;
        v = v.substr(0, plus);
    }
    if (auto dash = v.find('-'); dash != std::string_view::npos) {
        if (!isIdentifierText(v.substr(dash + 1))) return false;
        v = v.substr(0, dash);
    }
    for (int part = 0; part < 3; ++part) {
        auto dot = v.find('.');
        if ((part < 2) != (dot != std::string_view::npos)) return false;
        if (!isVersionNumber(v.substr(0, dot))) return false;
        v = dot == std::string_view::npos ? std::string_view() : v.substr(dot + 1);
    }
    return true;
}

// ^(fw|sd|sde|sdc|lib|app)\.[a-z][\w.]*$
bool isValidType(std::string_view t) {
    // Only the first dot separates the family, so in "sd.a.b" the rest is "a.b" and may hold
    // further dots.
    auto dot = t.find('.');
    if (dot == std::string_view::npos) return false;
    auto family = t.substr(0, dot);
    if (family != "fw" && family != "sd" && family != "sde" && family != "sdc" && family != "lib" && family != "app")
        return false;
    auto rest = t.substr(dot + 1);
    return !rest.empty() && isLower(rest[0]) &&
           std::all_of(rest.begin() + 1, rest.end(), [](char c) { return isWord(c) || c == '.'; });
}

// Two digit strings as numbers of any length.
int compareDigits(std::string_view a, std::string_view b) {
    while (a.size() > 1 && a[0] == '0') a.remove_prefix(1);
    while (b.size() > 1 && b[0] == '0') b.remove_prefix(1);
    // Without leading zeros the longer number is the larger one, and at equal length text order
    // equals numeric order. "10" beats "9" this way, and no conversion can overflow.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Yields at least one part, and empty parts are kept: "" gives one empty part and "a..b" gives
// three. The views point into s, so its text must outlive them.
std::vector<std::string_view> splitAt(std::string_view s, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto at = s.find(separator);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

std::pair<std::string, std::optional<std::string>> splitSpecifier(std::string_view specifier) {
    auto at = specifier.rfind('@');
    if (at == std::string_view::npos || at == 0) return {std::string(specifier), std::nullopt};
    return {std::string(specifier.substr(0, at)), std::string(specifier.substr(at + 1))};
}

std::string keyOf(std::string_view name, std::string_view version) {
    std::string key(name);
    key += '@';
    key += version;
    return key;
}

std::string versionOf(const ModuleDefinition& definition) {
    return definition.version ? *definition.version : std::string(kNoVersion);
}

[[noreturn]] void notFound(std::string_view name, const std::optional<std::string>& version = std::nullopt) {
    std::string message = "Module not found: " + std::string(name);
    if (version) message += "@" + *version;
    throw Error(message);
}

// A key as a cycle message shows it: the bare name for unversioned modules.
std::string displayKey(std::string_view key) {
    auto at = key.rfind('@');
    if (at != std::string_view::npos && at > 0 && key.substr(at + 1) == kNoVersion) return std::string(key.substr(0, at));
    return std::string(key);
}

// Starts at the earlier occurrence of the key, leaving out the path that led into the loop. A
// stack of a, b, c with key b reads "b -> c -> b".
[[noreturn]] void cycle(std::span<const std::string> stack, const std::string& key) {
    auto first = std::find(stack.begin(), stack.end(), key);
    std::string message = "Module dependency cycle: ";
    for (auto it = first; it != stack.end(); ++it) message += displayKey(*it) + " -> ";
    message += displayKey(key);
    throw Error(message);
}

// The version comes separately because the definition may not carry one. A type filter ending in a
// dot matches as a prefix, so "sd." accepts "sd.a"; other type filters need equality. A definition
// without a type fails when a type is asked for.
bool matches(const ModuleDefinition& definition, const std::string& version, const ModuleFilter& filter) {
    if (filter.name && definition.name != *filter.name) return false;
    if (filter.version && version != *filter.version) return false;
    if (filter.type) {
        if (!definition.type) return false;
        if (!filter.type->empty() && filter.type->back() == '.') {
            if (!definition.type->starts_with(*filter.type)) return false;
        } else if (*definition.type != *filter.type) {
            return false;
        }
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- versions

int compareVersions(std::string_view a, std::string_view b) {
    // The build part is dropped before looking for the dash, so 1.0.0+a and 1.0.0+b compare as
    // equal.
    auto parts = [](std::string_view v) {
        v = v.substr(0, v.find('+'));
        auto dash = v.find('-');
        std::string_view pre = dash == std::string_view::npos ? std::string_view() : v.substr(dash + 1);
        return std::pair(v.substr(0, dash), pre);
    };
    auto [coreA, preA] = parts(a);
    auto [coreB, preB] = parts(b);

    auto numbersA = splitAt(coreA, '.');
    auto numbersB = splitAt(coreB, '.');
    for (std::size_t i = 0; i < 3; ++i) {
        // A missing or non-numeric part counts as 0.
        auto number = [i](const std::vector<std::string_view>& numbers) {
            return i < numbers.size() && allDigits(numbers[i]) ? numbers[i] : std::string_view("0");
        };
        if (int c = compareDigits(number(numbersA), number(numbersB))) return c;
    }

    // With equal numbers, a release ranks above its pre-releases: 1.0.0 is greater than
    // 1.0.0-rc.1.
    if (preA.empty() != preB.empty()) return preA.empty() ? 1 : -1;
    if (preA == preB) return 0;
    auto idsA = splitAt(preA, '.');
    auto idsB = splitAt(preB, '.');
    for (std::size_t i = 0;; ++i) {
        // When one list is a prefix of the other, the shorter ranks lower: "alpha" comes before
        // "alpha.1". Equal sizes can still get here with different text, as "rc.01" and "rc.1" do.
        if (i == idsA.size() || i == idsB.size()) {
            if (idsA.size() == idsB.size()) return 0;
            return i == idsA.size() ? -1 : 1;
        }
        bool numericA = allDigits(idsA[i]);
        bool numericB = allDigits(idsB[i]);
        int c;
        // Two numeric parts compare as numbers, so rc.2 precedes rc.10. A numeric part ranks below
        // a textual one, and two textual parts compare as text.
        if (numericA && numericB) c = compareDigits(idsA[i], idsB[i]);
        else if (numericA != numericB) c = numericA ? -1 : 1;
        else c = idsA[i].compare(idsB[i]) < 0 ? -1 : idsA[i].compare(idsB[i]) > 0 ? 1 : 0;
        if (c) return c;
    }
}

// ---------------------------------------------------------------- registration

DefinitionPtr makeDefinition(std::string name, std::vector<DefinitionPtr> deps, ModuleFactory factory) {
    auto definition = std::make_shared<ModuleDefinition>();
    definition->name = std::move(name);
    // Dependencies are recorded by bare name, so they resolve to whichever version is latest at
    // that time, not to the exact definitions given. The entries of deps must not be null.
    for (const auto& dep : deps) definition->dependencies.push_back(dep->name);
    definition->deps = std::move(deps);
    definition->factory = std::move(factory);
    return definition;
}


// Names that invalidate refuses to drop, whether they are asked for directly or reached by
// cascading.
const std::vector<std::string>& ModuleRuntime::neverSwap() {
    static const std::vector<std::string> names{"signal"};
    return names;
}

// The checks come before any change, so a rejected definition leaves the registry as it was.
// Registering an existing version again replaces its definition but keeps its place in the order.
// A cached instance of it stays in use until it is invalidated.
ModuleRuntime& ModuleRuntime::registerModule(DefinitionPtr definition) {
    if (!definition || definition->name.empty() || !definition->factory) throw Error("Invalid module definition");
    const std::string& name = definition->name;
    std::string version = versionOf(*definition);
    if (!isValidVersion(version)) throw Error("Invalid version \"" + version + "\" for module \"" + name + "\"");
    if (definition->type && !isValidType(*definition->type))
        throw Error("Invalid type \"" + *definition->type + "\" for module \"" + name + "\"");

    auto [it, fresh] = modules_.try_emplace(name);
    Entry& entry = it->second;
    if (fresh) {
        names_.push_back(name);
        entry.latest = version;
    }
    auto [slot, added] = entry.versions.insert_or_assign(version, std::move(definition));
    if (added) entry.order.push_back(version);
    // Equal precedence also moves latest, so after 1.0.0+a a newly registered 1.0.0+b becomes the
    // latest.
    if (compareVersions(version, entry.latest) >= 0) entry.latest = version;
    return *this;
}

ModuleRuntime& ModuleRuntime::registerAll(std::span<const DefinitionPtr> definitions) {
    // Stops at the first definition that throws; the ones before it stay registered.
    for (const auto& definition : definitions) registerModule(definition);
    return *this;
}

// Walks the deps pointers and registers dependencies before their dependents. A name and version
// that is already present keeps its definition, and null or incomplete definitions are passed over
// silently, where registerModule would throw.
ModuleRuntime& ModuleRuntime::registerDeep(const DefinitionPtr& definition) {
    std::set<std::string, std::less<>> seen;
    auto visit = [&](auto& self, const DefinitionPtr& def) -> void {
        if (!def || def->name.empty() || !def->factory) return;
        // Marked before descending, which ends the walk on circular deps. The mark is by name
        // alone, so a second version of the same name met in one walk is skipped.
        if (!seen.insert(def->name).second) return;
        for (const auto& dep : def->deps) self(self, dep);
        if (!has(def->name, versionOf(*def))) registerModule(def);
    };
    visit(visit, definition);
    return *this;
}

ModuleRuntime& ModuleRuntime::registerAllDeep(std::span<const DefinitionPtr> definitions) {
    // Each root starts with an empty seen set, so two roots with the same name but different
    // versions can both be registered.
    for (const auto& definition : definitions) registerDeep(definition);
    return *this;
}

// ---------------------------------------------------------------- resolution

std::pair<std::string, std::string> ModuleRuntime::locate(std::string_view specifier,
                                                          const std::optional<std::string>& version) const {
    auto [name, own] = splitSpecifier(specifier);
    auto it = modules_.find(name);
    if (it == modules_.end()) notFound(name);
    std::string chosen = own ? *own : version ? *version : it->second.latest;
    if (!it->second.versions.contains(chosen)) notFound(name, chosen);
    return {std::move(name), std::move(chosen)};
}

// Like locate, but without throwing and without checking that a written version is registered. The
// cascade in invalidate needs this because a dependency may name something absent.
std::optional<std::pair<std::string, std::string>> ModuleRuntime::pointsTo(std::string_view specifier) const {
    auto [name, own] = splitSpecifier(specifier);
    if (own) return std::pair(std::move(name), std::move(*own));
    auto it = modules_.find(name);
    if (it == modules_.end()) return std::nullopt;
    return std::pair(std::move(name), it->second.latest);
}

ModulePtr ModuleRuntime::resolve(std::string_view specifier, const ResolveOptions& options) {
    auto [name, version] = locate(specifier, options.version);
    return resolveKeyed(name, version, options);
}

ModulePtr ModuleRuntime::resolveKeyed(const std::string& name, const std::string& version,
                                      const ResolveOptions& options) {
    // The name and version must be registered, as the lookup of the definition below is not
    // checked; the callers get both from locate.
    std::string key = keyOf(name, version);
    InstanceTable& cache = options.instances ? *options.instances : instances_;
    // Isolation neither reads nor fills a cache, and the setting is passed on to the dependencies.
    // A module reached along two paths is then built twice.
    if (!options.isolation) {
        if (auto hit = cache.find(key); hit != cache.end()) return hit->second;
    }
    // Tested after the cache, since a finished instance cannot be part of a cycle. The stack is a
    // member, so it also catches a factory that resolves its way back to itself through this
    // runtime.
    if (std::find(resolving_.begin(), resolving_.end(), key) != resolving_.end()) cycle(resolving_, key);

    // Held by value: a factory may unregister its own definition.
    DefinitionPtr definition = modules_.find(name)->second.versions.find(version)->second;
    resolving_.push_back(key);
    // Pops on exceptions too. Otherwise a failed key would stay on the stack and the next attempt
    // would be reported as a cycle.
    struct Pop {
        std::vector<std::string>& stack;
        ~Pop() { stack.pop_back(); }
    } pop{resolving_};

    // The `version` option names the requested module only; dependencies
    // resolve by their own specifiers.
    ResolveOptions forDeps = options;
    forDeps.version.reset();
    std::vector<ModulePtr> deps;
    deps.reserve(definition->dependencies.size());
    for (const auto& dependency : definition->dependencies) {
        auto [depName, depVersion] = locate(dependency, std::nullopt);
        deps.push_back(resolveKeyed(depName, depVersion, forDeps));
    }

    ModulePtr instance = definition->factory(FactoryContext{deps, *this});
    // Reached only when the factory returns, so a failed module is not cached and can be tried
    // again. Dependencies built before the failure stay cached.
    if (!options.isolation) cache.insert_or_assign(std::move(key), instance);
    return instance;
}

std::vector<std::pair<std::string, ModulePtr>> ModuleRuntime::resolveAll(std::span<const std::string> specifiers,
                                                                         const ResolveOptions& options) {
    std::vector<std::pair<std::string, ModulePtr>> out;
    for (const auto& specifier : specifiers) {
        // One member per specifier, as in a record: a repeated one is skipped.
        if (std::any_of(out.begin(), out.end(), [&](const auto& member) { return member.first == specifier; }))
            continue;
        out.emplace_back(specifier, resolve(specifier, options));
    }
    return out;
}

// ---------------------------------------------------------------- queries and removal

bool ModuleRuntime::unregister(std::string_view specifier, std::optional<std::string> version) {
    auto split = splitSpecifier(specifier);
    const std::string& name = split.first;
    // A version in the specifier overrides the argument. With neither, the name goes with all its
    // versions. Cached instances are left alone, but a later resolve of a removed version fails in
    // locate before it reaches the cache.
    if (split.second) version = std::move(split.second);
    auto it = modules_.find(name);
    if (it == modules_.end()) return false;
    Entry& entry = it->second;
    // Erases from both containers to keep them in step. The entry reference is dead afterwards,
    // while name stays valid because it belongs to split.
    auto dropName = [&] {
        modules_.erase(it);
        names_.erase(std::find(names_.begin(), names_.end(), name));
    };
    if (!version) {
        dropName();
        return true;
    }
    auto found = entry.versions.find(*version);
    if (found == entry.versions.end()) return false;
    entry.versions.erase(found);
    entry.order.erase(std::find(entry.order.begin(), entry.order.end(), *version));
    if (entry.order.empty()) {
        dropName();
    } else if (entry.latest == *version) {
        // The removed version was the latest, so the highest of the remaining ones is searched
        // from scratch; removing another version leaves latest unchanged.
        entry.latest = entry.order.front();
        for (const auto& v : entry.order)
            if (compareVersions(v, entry.latest) > 0) entry.latest = v;
    }
    return true;
}

// Takes a bare name, not a specifier: an '@' in it is not split off. Without a version, any
// registered version is enough.
bool ModuleRuntime::has(std::string_view name, std::optional<std::string_view> version) const {
    auto it = modules_.find(name);
    if (it == modules_.end()) return false;
    return !version || it->second.versions.find(*version) != it->second.versions.end();
}

// Follows the registration order of names and, within a name, of versions, because the order of
// modules_ and versions is not that of registration.
std::vector<DefinitionPtr> ModuleRuntime::list(const ModuleFilter& filter) const {
    std::vector<DefinitionPtr> out;
    for (const auto& name : names_) {
        const Entry& entry = modules_.find(name)->second;
        for (const auto& version : entry.order) {
            const DefinitionPtr& definition = entry.versions.find(version)->second;
            if (matches(*definition, version, filter)) out.push_back(definition);
        }
    }
    return out;
}

std::vector<ModuleSnapshot> ModuleRuntime::snapshot(const ModuleFilter& filter) const {
    std::vector<ModuleSnapshot> out;
    for (const auto& name : names_) {
        const Entry& entry = modules_.find(name)->second;
        for (const auto& version : entry.order) {
            const ModuleDefinition& definition = *entry.versions.find(version)->second;
            if (!matches(definition, version, filter)) continue;
            out.push_back(ModuleSnapshot{
                .name = name,
                .version = version,
                .type = definition.type,
                .dependencies = definition.dependencies,
                .latest = version == entry.latest,
                .instantiated = instances_.contains(keyOf(name, version)),
            });
        }
    }
    return out;
}

// ---------------------------------------------------------------- invalidation

InvalidateResult ModuleRuntime::invalidate(std::string_view specifier, const InvalidateOptions& options) {
    // Without a version in the specifier, all registered versions of the name become targets.
    auto [name, own] = splitSpecifier(specifier);
    auto it = modules_.find(name);
    if (it == modules_.end()) notFound(name);
    std::vector<std::pair<std::string, std::string>> targets;
    if (own) {
        if (!it->second.versions.contains(*own)) notFound(name, own);
        targets.emplace_back(name, *own);
    } else {
        for (const auto& version : it->second.order) targets.emplace_back(name, version);
    }
    auto isTarget = [&](const std::pair<std::string, std::string>& pair) {
        return std::find(targets.begin(), targets.end(), pair) != targets.end();
    };

    if (options.cascade) {
        // Repeats until a pass adds nothing, since a dependent may be listed before the module it
        // needs. With names in the order app, mid, base, where app needs mid and mid needs base,
        // invalidating base adds mid in the first pass and app in the second; the third ends the
        // loop.
        for (bool grew = true; grew;) {
            grew = false;
            for (const auto& dependent : names_) {
                const Entry& entry = modules_.find(dependent)->second;
                for (const auto& version : entry.order) {
                    std::pair<std::string, std::string> pair(dependent, version);
                    if (isTarget(pair)) continue;
                    for (const auto& dependency : entry.versions.find(version)->second->dependencies) {
                        // An unversioned dependency counts as pointing to the version that is
                        // latest now.
                        auto target = pointsTo(dependency);
                        if (target && isTarget(*target)) {
                            targets.push_back(std::move(pair));
                            grew = true;
                            break;
                        }
                    }
                }
            }
        }
    }

    // Checked for the complete target list before any instance is touched, so a refusal leaves the
    // cache and its modules unchanged.
    const auto& never = neverSwap();
    for (const auto& [targetName, version] : targets) {
        if (std::find(never.begin(), never.end(), targetName) != never.end())
            throw Error("Module \"" + targetName + "\" is in the never-swap set and cannot be invalidated");
    }

    InvalidateResult result;
    for (const auto& [targetName, version] : targets) {
        std::string key = keyOf(targetName, version);
        auto cached = instances_.find(key);
        // Targets without a cached instance do not appear in the result.
        if (cached == instances_.end()) continue;
        if (cached->second) {
            // State is gathered while the instances are still cached, and erasing waits until the
            // loop is over. If dehydrate throws, nothing has been removed. The key is copied here
            // because it is moved into the other list next.
            if (auto state = cached->second->dehydrate()) result.state.emplace_back(key, std::move(*state));
        }
        result.invalidated.push_back(std::move(key));
    }
    for (const auto& key : result.invalidated) instances_.erase(key);
    return result;
}

// ---------------------------------------------------------------- serialization

SerializedGraph ModuleRuntime::serialize(std::span<const std::string> specifiers) const {
    SerializedGraph graph;
    std::map<std::string, DefinitionPtr, std::less<>> pinned;  // by key, once listed
    std::vector<std::string> stack;

    auto visit = [&](auto& self, const std::string& name, const std::string& version) -> DefinitionPtr {
        std::string key = keyOf(name, version);
        // A definition reached along several paths is copied and listed once, and its dependents
        // share that copy.
        if (auto done = pinned.find(key); done != pinned.end()) return done->second;
        if (std::find(stack.begin(), stack.end(), key) != stack.end()) cycle(stack, key);
        stack.push_back(key);

        const ModuleDefinition& original = *modules_.find(name)->second.versions.find(version)->second;
        auto copy = std::make_shared<ModuleDefinition>(original);
        // The original pointers lead to unpinned definitions, so they are replaced below by the
        // pinned copies.
        copy->deps.clear();
        for (auto& dependency : copy->dependencies) {
            auto [depName, own] = splitSpecifier(dependency);
            auto entry = modules_.find(depName);
            // The written version wins, then the current latest. An unregistered name gets 0.0.0,
            // which still makes a well-formed key.
            std::string depVersion = own                       ? *own
                                     : entry != modules_.end() ? entry->second.latest
                                                               : std::string(kNoVersion);
            dependency = keyOf(depName, depVersion);
            // A dependency that is not registered stays pinned but unlisted:
            // resolving its dependent fails in the worker as it would here.
            if (has(depName, depVersion)) copy->deps.push_back(self(self, depName, depVersion));
        }

        // Needs no guard against exceptions, unlike the stack in resolveKeyed: this one is local
        // and disappears with the failed call.
        stack.pop_back();
        pinned.emplace(key, copy);
        graph.list.push_back(key);
        graph.content.push_back(copy);
        return copy;
    };
    for (const auto& specifier : specifiers) {
        auto [name, version] = locate(specifier, std::nullopt);
        visit(visit, name, version);
    }
    return graph;
}

// ---------------------------------------------------------------- workers

struct Worker::State {
    std::thread thread;
    Json result;
    std::exception_ptr failure;
    bool joined = false;

    // Can be called repeatedly; calls after the first return at once.
    void wait() {
        if (!joined && thread.joinable()) thread.join();
        joined = true;
    }
};

Worker::Worker(std::unique_ptr<State> state) : state_(std::move(state)) {}
Worker::Worker(Worker&&) noexcept = default;

Worker& Worker::operator=(Worker&& other) noexcept {
    if (this != &other) {
        // The current thread is finished before its state is replaced, because destroying a
        // std::thread that is still joinable ends the program.
        if (state_) state_->wait();
        state_ = std::move(other.state_);
    }
    return *this;
}

// Blocks until the entry function returns. A failure that was not fetched with join is dropped
// here.
Worker::~Worker() {
    if (state_) state_->wait();
}

Json Worker::join() {
    // The result is moved out, so it can be fetched once. A moved-from Worker has no state and
    // ends up here as well.
    if (!state_ || state_->joined) throw Error("createWorker: the worker was already joined");
    state_->wait();
    // Passes an exception from the worker thread on to the thread that called join.
    if (state_->failure) std::rethrow_exception(state_->failure);
    return std::move(state_->result);
}

Worker createWorker(const ModuleRuntime& from, std::function<Json(WorkerContext&)> entry, WorkerOptions options) {
    // Runs on the calling thread before the new one starts, so an unknown specifier or a
    // dependency cycle throws straight to the caller.
    SerializedGraph graph = from.serialize(options.dependencies);
    auto state = std::make_unique<Worker::State>();
    Worker::State* shared = state.get();  // stable: the State outlives the thread (joined before destruction)
    shared->thread = std::thread([shared, content = std::move(graph.content), entry = std::move(entry),
                                  options = std::move(options)]() mutable {
        // An exception leaving the thread function would end the program, so it is stored for join
        // instead.
        try {
            ModuleRuntime runtime;
            runtime.registerAll(content);
            // Set before anything is resolved, so that factories can already read the arguments
            // from the context.
            runtime.context().set("args", options.args);
            WorkerContext context{runtime, runtime.resolveAll(options.dependencies), options.args};
            // The result is stored before the runtime and its instances are destroyed at the end
            // of this block, still on the worker thread.
            shared->result = entry(context);
        } catch (...) {
            shared->failure = std::current_exception();
        }
    });
    return Worker(std::move(state));
}

}  // namespace qor::fw
