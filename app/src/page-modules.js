// Registers the modules the converter needs on the page's runtime. `zip`
// and `utf8` sit on the WebAssembly core, loaded once for the page.

import {
  a11yModule, clipboardModule, downloadModule, fileIntakeModule, fsAccessModule, i18nModule,
  keybindingsDefinition, storageDefinition,
} from './services/index.js';
import { clockModule } from './services/clock.js';
import { installPromptModule } from './services/install-prompt.js';
import { serviceWorkerModule } from './services/service-worker.js';
import { swUpdateModule } from './services/sw-update.js';

const encoder = new TextEncoder();
const decoder = new TextDecoder();

export const utf8Module = {
  name: 'utf8',
  version: '1.0.0',
  type: 'fw.io.text',
  factory: () => ({ toBytes: (text) => encoder.encode(text), fromBytes: (bytes) => decoder.decode(bytes) }),
};

// zipSync takes [{ name, bytes }] or a table from name to bytes;
// safeFileName makes a name fit to be one file or entry name, as the core
// (and the command) do.
export function zipModule(getCore) {
  return {
    name: 'zip',
    version: '1.0.0',
    type: 'fw.io.compress',
    factory: () => ({
      zipSync(entries) {
        const list = Array.isArray(entries)
          ? entries
          : Object.entries(entries).map(([name, bytes]) => ({ name, bytes }));
        return getCore().zip(list);
      },
      safeFileName: (name, fallback) => getCore().safeFileName(name, fallback),
    }),
  };
}

export function registerPageStart(runtime) {
  runtime.register(serviceWorkerModule);
  runtime.registerDeep(storageDefinition);
  runtime.register(i18nModule);
  runtime.register(installPromptModule);
  runtime.registerDeep(swUpdateModule);
}

export function registerConverterModules(runtime, getCore) {
  for (const definition of [
    i18nModule, a11yModule, clipboardModule, downloadModule, fileIntakeModule, clockModule,
    fsAccessModule, zipModule(getCore), utf8Module,
  ]) {
    if (!runtime.has(definition.name)) runtime.register(definition);
  }
  if (!runtime.has('keybindings')) runtime.registerDeep(keybindingsDefinition);
}
