// Topic-based publish and subscribe with sticky values and prefix wildcards.

function checkTopic(topic) {
  if (typeof topic !== 'string' || topic.length === 0) throw new Error('eventBus: topic must be a non-empty string');
}

function checkPattern(pattern) {
  checkTopic(pattern);
  const star = pattern.indexOf('*');
  if (star === -1) return;
  const isPrefix = pattern.endsWith(':*') && star === pattern.length - 1 && pattern.length > 2;
  if (!isPrefix) throw new Error(`eventBus: invalid wildcard pattern: ${pattern}`);
}

function checkConcrete(topic, operation) {
  checkTopic(topic);
  if (topic.includes('*')) throw new Error(`eventBus: wildcards not allowed in ${operation} topic: ${topic}`);
}

function matches(pattern, topic) {
  if (!pattern.endsWith(':*')) return pattern === topic;
  const prefix = pattern.slice(0, -1);
  return topic.startsWith(prefix) && topic.length > prefix.length;
}

export function createEventBus() {
  const subscriptions = [];
  const values = new Map();

  const off = (pattern, handler) => {
    const at = subscriptions.findIndex((s) => s.pattern === pattern && s.handler === handler);
    if (at !== -1) subscriptions.splice(at, 1);
  };
  const on = (pattern, handler, { replay = false } = {}) => {
    checkPattern(pattern);
    if (typeof handler !== 'function') throw new Error('eventBus: handler must be a function');
    subscriptions.push({ pattern, handler });
    if (replay) {
      for (const [topic, value] of values) if (matches(pattern, topic)) handler(value, topic);
    }
    return () => off(pattern, handler);
  };
  const emit = (topic, payload) => {
    checkConcrete(topic, 'emit/set/clear');
    for (const s of [...subscriptions]) {
      if (!matches(s.pattern, topic)) continue;
      try { s.handler(payload, topic); } catch (error) { console.error('eventBus: handler failed', topic, error); }
    }
  };

  return {
    on,
    off,
    emit,
    sticky: (pattern, handler) => on(pattern, handler, { replay: true }),
    set(topic, value) { checkConcrete(topic, 'emit/set/clear'); values.set(topic, value); emit(topic, value); },
    clear(topic) { checkConcrete(topic, 'emit/set/clear'); values.delete(topic); },
    scope() {
      const offs = [];
      return {
        on(...args) { const stop = on(...args); offs.push(stop); return stop; },
        dispose() { for (const stop of offs.splice(0)) stop(); },
      };
    },
    topics: () => [...new Set([...values.keys(), ...subscriptions.map((s) => s.pattern)])],
  };
}

export const eventBusModule = {
  name: 'eventBus',
  version: '1.0.0',
  type: 'fw.io.utils',
  factory: () => ({ create: createEventBus }),
};
