// Where the help, about, install and update panels attach to the page start:
// `openHelp` (with an optional section) opens help, and each function in
// `onRelabel` runs with the new language whenever the page is labelled.

export const pageHooks = { openHelp: null, onRelabel: [] };
