// The module runtime of the page: every facility is a named module definition
// ({ name, version, type, dependencies, deps, factory }). A runtime creates
// each instance once, after its dependencies, caches it and shares it with
// every dependent. It behaves like the library's C++ runtime.

const NO_VERSION = '0.0.0';
const VERSION_PATTERN = /^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(?:-[\w.-]+)?(?:\+[\w.-]+)?$/;
const TYPE_PATTERN = /^(fw|sd|sde|sdc|lib|app)\.[a-z][\w.]*$/;
const ALL_DIGITS = /^\d+$/;

// Two digit strings as numbers of any length.
function compareDigits(a, b) {
  a = a.replace(/^0+(?=\d)/, '');
  b = b.replace(/^0+(?=\d)/, '');
  if (a.length !== b.length) return a.length < b.length ? -1 : 1;
  return a < b ? -1 : a > b ? 1 : 0;
}

// Semantic Versioning 2.0.0 precedence: -1, 0 or 1.
export function compareVersions(a, b) {
  const parts = (v) => {
    v = v.split('+')[0];
    const dash = v.indexOf('-');
    return dash < 0 ? [v, ''] : [v.slice(0, dash), v.slice(dash + 1)];
  };
  const [coreA, preA] = parts(a);
  const [coreB, preB] = parts(b);
  const numbersA = coreA.split('.');
  const numbersB = coreB.split('.');
  for (let i = 0; i < 3; i++) {
    // A missing or non-numeric part counts as 0.
    const number = (numbers) => (ALL_DIGITS.test(numbers[i] ?? '') ? numbers[i] : '0');
    const c = compareDigits(number(numbersA), number(numbersB));
    if (c) return c;
  }
  if ((preA === '') !== (preB === '')) return preA === '' ? 1 : -1;
  if (preA === preB) return 0;
  const idsA = preA.split('.');
  const idsB = preB.split('.');
  for (let i = 0; ; i++) {
    if (i === idsA.length || i === idsB.length) {
      if (idsA.length === idsB.length) return 0;
      return i === idsA.length ? -1 : 1;
    }
    const numericA = ALL_DIGITS.test(idsA[i]);
    const numericB = ALL_DIGITS.test(idsB[i]);
    let c;
    if (numericA && numericB) c = compareDigits(idsA[i], idsB[i]);
    else if (numericA !== numericB) c = numericA ? -1 : 1;
    else c = idsA[i] < idsB[i] ? -1 : idsA[i] > idsB[i] ? 1 : 0;
    if (c) return c;
  }
}

// "name" or "name@version"; a leading "@" belongs to the name.
function splitSpecifier(specifier) {
  const at = specifier.lastIndexOf('@');
  if (at <= 0) return [specifier, undefined];
  return [specifier.slice(0, at), specifier.slice(at + 1)];
}

const keyOf = (name, version) => `${name}@${version}`;
const versionOf = (definition) => definition.version ?? NO_VERSION;

function notFound(name, version) {
  return new Error(version === undefined ? `Module not found: ${name}` : `Module not found: ${name}@${version}`);
}

// A key as a cycle message shows it: the bare name for unversioned modules.
function displayKey(key) {
  const [name, version] = splitSpecifier(key);
  return version === NO_VERSION ? name : key;
}

function cycleError(stack, key) {
  const path = stack.slice(stack.indexOf(key)).concat(key).map(displayKey);
  return new Error(`Module dependency cycle: ${path.join(' -> ')}`);
}

function matches(definition, version, filter) {
  if (filter.name !== undefined && definition.name !== filter.name) return false;
  if (filter.version !== undefined && version !== filter.version) return false;
  if (filter.type !== undefined) {
    if (typeof definition.type !== 'string') return false;
    if (filter.type.endsWith('.')) return definition.type.startsWith(filter.type);
    return definition.type === filter.type;
  }
  return true;
}

// An instance table given by the caller: a Map or a plain record.
function tableOf(instances) {
  if (instances instanceof Map) return instances;
  return {
    has: (key) => Object.prototype.hasOwnProperty.call(instances, key),
    get: (key) => instances[key],
    set: (key, value) => {
      instances[key] = value;
    },
  };
}

export class ModuleRuntime {
  // Module names that `invalidate` refuses to drop.
  static NEVER_SWAP = Object.freeze(['signal']);

  // name -> { versions: Map(version -> definition), latest }; Map order is
  // registration order, of names and of each name's versions.
  modules = new Map();
  // name -> Map(version -> instance)
  instances = new Map();
  context = {};
  // Keys whose factories are running, outermost first.
  #resolving = [];

  register(definition) {
    if (!definition || !definition.name || typeof definition.factory !== 'function') {
      throw new Error('Invalid module definition');
    }
    const { name } = definition;
    const version = versionOf(definition);
    if (typeof version !== 'string' || !VERSION_PATTERN.test(version)) {
      throw new Error(`Invalid version "${version}" for module "${name}"`);
    }
    if (definition.type !== undefined && (typeof definition.type !== 'string' || !TYPE_PATTERN.test(definition.type))) {
      throw new Error(`Invalid type "${definition.type}" for module "${name}"`);
    }
    let entry = this.modules.get(name);
    if (!entry) {
      entry = { versions: new Map(), latest: version, latestDef: definition };
      this.modules.set(name, entry);
    }
    entry.versions.set(version, definition);
    if (compareVersions(version, entry.latest) >= 0) {
      entry.latest = version;
      entry.latestDef = definition;
    }
    return this;
  }

  registerAll(definitions) {
    for (const definition of definitions) this.register(definition);
    return this;
  }

  // Registers the graph below `definition` through `deps`, dependencies
  // first; a name is visited once per walk, registered versions are kept.
  registerDeep(definition) {
    const seen = new Set();
    const visit = (def) => {
      if (!def || !def.name || typeof def.factory !== 'function') return;
      if (seen.has(def.name)) return;
      seen.add(def.name);
      for (const dep of def.deps ?? []) visit(dep);
      if (!this.has(def.name, versionOf(def))) this.register(def);
    };
    visit(definition);
    return this;
  }

  registerAllDeep(definitions) {
    for (const definition of definitions) this.registerDeep(definition);
    return this;
  }

  #locate(specifier, version) {
    const [name, own] = splitSpecifier(specifier);
    const entry = this.modules.get(name);
    if (!entry) throw notFound(name);
    const chosen = own ?? version ?? entry.latest;
    if (!entry.versions.has(chosen)) throw notFound(name, chosen);
    return [name, chosen];
  }

  // The name/version a dependency specifier points to, or nothing when the
  // name is not registered.
  #pointsTo(specifier) {
    const [name, own] = splitSpecifier(specifier);
    if (own !== undefined) return [name, own];
    const entry = this.modules.get(name);
    return entry ? [name, entry.latest] : undefined;
  }

  // The instance of a specifier. Options: `version` (binds the named module
  // only), `isolation` (build afresh, cache nothing), `instances` (the
  // caller's cache, a Map or record keyed "name@version").
  resolve(specifier, options = {}) {
    const [name, version] = this.#locate(specifier, options.version);
    return this.#resolveKeyed(name, version, options);
  }

  #resolveKeyed(name, version, options) {
    const key = keyOf(name, version);
    const own = options.instances === undefined;
    const cache = own ? undefined : tableOf(options.instances);
    if (!options.isolation) {
      if (own) {
        const versions = this.instances.get(name);
        if (versions?.has(version)) return versions.get(version);
      } else if (cache.has(key)) {
        return cache.get(key);
      }
    }
    if (this.#resolving.includes(key)) throw cycleError(this.#resolving, key);

    // Held here: a factory may unregister its own definition.
    const definition = this.modules.get(name).versions.get(version);
    this.#resolving.push(key);
    let instance;
    try {
      const forDeps = { ...options, version: undefined };
      const deps = (definition.dependencies ?? []).map((dependency) => {
        const [depName, depVersion] = this.#locate(dependency, undefined);
        return this.#resolveKeyed(depName, depVersion, forDeps);
      });
      instance = definition.factory(...deps);
    } finally {
      this.#resolving.pop();
    }
    if (!options.isolation) {
      if (own) {
        if (!this.instances.has(name)) this.instances.set(name, new Map());
        this.instances.get(name).set(version, instance);
      } else {
        cache.set(key, instance);
      }
    }
    return instance;
  }

  // A record with one member per specifier holding its instance.
  resolveAll(specifiers, options = {}) {
    const out = {};
    for (const specifier of specifiers) {
      if (!Object.prototype.hasOwnProperty.call(out, specifier)) out[specifier] = this.resolve(specifier, options);
    }
    return out;
  }

  // Removes definitions (not cached instances); a removed latest falls back
  // to the greatest remaining version.
  unregister(specifier, version) {
    const [name, own] = splitSpecifier(specifier);
    if (own !== undefined) version = own;
    const entry = this.modules.get(name);
    if (!entry) return false;
    if (version === undefined) {
      this.modules.delete(name);
      return true;
    }
    if (!entry.versions.has(version)) return false;
    entry.versions.delete(version);
    if (entry.versions.size === 0) {
      this.modules.delete(name);
    } else if (entry.latest === version) {
      let latest;
      for (const v of entry.versions.keys()) if (latest === undefined || compareVersions(v, latest) > 0) latest = v;
      entry.latest = latest;
      entry.latestDef = entry.versions.get(latest);
    }
    return true;
  }

  has(name, version) {
    const entry = this.modules.get(name);
    if (!entry) return false;
    return version === undefined || entry.versions.has(version);
  }

  *#walk(filter) {
    for (const [name, entry] of this.modules) {
      for (const [version, definition] of entry.versions) {
        if (matches(definition, version, filter)) yield [name, version, definition, entry];
      }
    }
  }

  // Immutable shallow copies of the definitions in registration order.
  list(filter = {}) {
    const out = [];
    for (const [, , definition] of this.#walk(filter)) {
      const copy = { ...definition };
      if (definition.dependencies) copy.dependencies = Object.freeze([...definition.dependencies]);
      out.push(Object.freeze(copy));
    }
    return Object.freeze(out);
  }

  snapshot(filter = {}) {
    const out = [];
    for (const [name, version, definition, entry] of this.#walk(filter)) {
      out.push(
        Object.freeze({
          name,
          version,
          type: definition.type ?? null,
          dependencies: Object.freeze([...(definition.dependencies ?? [])]),
          latest: version === entry.latest,
          instantiated: this.instances.get(name)?.has(version) ?? false,
        }),
      );
    }
    return Object.freeze(out);
  }

  // Drops cached instances so that the next resolution builds them again;
  // with `cascade`, also those of every dependent. Fails before dropping
  // anything when a target is in NEVER_SWAP.
  invalidate(specifier, options = {}) {
    const [name, own] = splitSpecifier(specifier);
    const entry = this.modules.get(name);
    if (!entry) throw notFound(name);
    const targets = [];
    if (own !== undefined) {
      if (!entry.versions.has(own)) throw notFound(name, own);
      targets.push([name, own]);
    } else {
      for (const version of entry.versions.keys()) targets.push([name, version]);
    }
    const isTarget = ([n, v]) => targets.some(([tn, tv]) => tn === n && tv === v);

    if (options.cascade) {
      for (let grew = true; grew; ) {
        grew = false;
        for (const [dependent, version, definition] of this.#walk({})) {
          if (isTarget([dependent, version])) continue;
          const pointsToTarget = (definition.dependencies ?? []).some((dependency) => {
            const target = this.#pointsTo(dependency);
            return target !== undefined && isTarget(target);
          });
          if (pointsToTarget) {
            targets.push([dependent, version]);
            grew = true;
          }
        }
      }
    }

    for (const [targetName] of targets) {
      if (ModuleRuntime.NEVER_SWAP.includes(targetName)) {
        throw new Error(`Module "${targetName}" is in the never-swap set and cannot be invalidated`);
      }
    }

    const invalidated = [];
    const state = {};
    for (const [targetName, version] of targets) {
      const versions = this.instances.get(targetName);
      if (!versions?.has(version)) continue;
      const key = keyOf(targetName, version);
      const instance = versions.get(version);
      if (instance && typeof instance.dehydrate === 'function') state[key] = instance.dehydrate();
      invalidated.push(key);
    }
    for (const key of invalidated) {
      const [targetName, version] = splitSpecifier(key);
      const versions = this.instances.get(targetName);
      versions.delete(version);
      if (versions.size === 0) this.instances.delete(targetName);
    }
    return Object.freeze({ invalidated: Object.freeze(invalidated), state: Object.freeze(state) });
  }

  // The graph below the specifiers, dependencies first, each dependency
  // pinned to an exact version; { list: keys, content: pinned definitions }.
  // A dependency that is not registered is pinned (to "0.0.0" when it names
  // no version) but not listed.
  serialize(specifiers) {
    const list = [];
    const content = [];
    const pinned = new Map();
    const stack = [];
    const visit = (name, version) => {
      const key = keyOf(name, version);
      if (pinned.has(key)) return pinned.get(key);
      if (stack.includes(key)) throw cycleError(stack, key);
      stack.push(key);
      const original = this.modules.get(name).versions.get(version);
      const copy = { ...original, dependencies: [], deps: [] };
      for (const dependency of original.dependencies ?? []) {
        const [depName, own] = splitSpecifier(dependency);
        const depVersion = own ?? this.modules.get(depName)?.latest ?? NO_VERSION;
        copy.dependencies.push(keyOf(depName, depVersion));
        if (this.has(depName, depVersion)) copy.deps.push(visit(depName, depVersion));
      }
      stack.pop();
      pinned.set(key, copy);
      list.push(key);
      content.push(copy);
      return copy;
    };
    for (const specifier of specifiers) visit(...this.#locate(specifier, undefined));
    return { list, content };
  }
}
