// The page's service modules, with each definition's `deps` wired so that
// registering one of them deeply brings its whole graph.

import { a11yModule } from './a11y.js';
import { broadcastChannelModule } from './broadcast-channel.js';
import { clipboardModule } from './clipboard.js';
import { downloadModule } from './download.js';
import { eventBusModule } from './event-bus.js';
import { eventsModule } from './events.js';
import { fileIntakeModule } from './file-intake.js';
import { fsAccessModule } from './fs-access.js';
import { i18nModule } from './i18n.js';
import { keybindingsModule } from './keybindings.js';
import { storageModule } from './storage.js';

export const storageDefinition = { ...storageModule, deps: [broadcastChannelModule] };
export const keybindingsDefinition = { ...keybindingsModule, deps: [eventsModule, eventBusModule] };

export {
  a11yModule, broadcastChannelModule, clipboardModule, downloadModule, eventBusModule, eventsModule,
  fileIntakeModule, fsAccessModule, i18nModule,
};
