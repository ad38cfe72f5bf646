// Files from a file input and from drag and drop onto a target.

function carriesFiles(event) {
  const types = event.dataTransfer && event.dataTransfer.types;
  return Boolean(types && Array.from(types).includes('Files'));
}

// Dropped items as files, with their file-system handles when asked for;
// folders are left out.
export async function fromDataTransfer(dataTransfer, { handles = false } = {}) {
  const items = Array.from(dataTransfer.items || []).filter((item) => item.kind === 'file');
  if (!handles || items.length === 0 || typeof items[0].getAsFileSystemHandle !== 'function') {
    return { files: Array.from(dataTransfer.files || []), handles: [] };
  }
  // Every item must be asked before the first await: the list empties afterwards.
  const pending = items.map((item) => [item.getAsFile(), item.getAsFileSystemHandle()]);
  const files = [];
  const found = [];
  for (const [file, handlePromise] of pending) {
    const handle = await handlePromise;
    if (handle && handle.kind === 'directory') continue;
    if (file) { files.push(file); found.push(handle); }
  }
  return { files, handles: found };
}

export function createFileIntake({ input, onFiles, dropTarget, zone, dragoverAttribute = 'data-dragover', dropHandles = false } = {}) {
  if (!input) throw new Error('fileIntake.create: input is required');
  if (typeof onFiles !== 'function') throw new Error('fileIntake.create: onFiles must be a function');
  const marked = [dropTarget, zone].filter(Boolean);
  const cleanups = [];
  let depth = 0;
  let disposed = false;

  const listen = (target, type, handler) => {
    target.addEventListener(type, handler);
    cleanups.push(() => target.removeEventListener(type, handler));
  };
  const mark = (on) => { for (const el of marked) el.setAttribute(dragoverAttribute, on ? 'true' : 'false'); };
  const pick = () => { if (!disposed) input.click(); };

  listen(input, 'change', () => {
    const files = Array.from(input.files || []);
    input.value = '';
    if (files.length > 0) onFiles(files, 'picker');
  });

  if (dropTarget) {
    listen(dropTarget, 'dragenter', (event) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      depth += 1;
      mark(true);
    });
    listen(dropTarget, 'dragleave', (event) => {
      if (!carriesFiles(event)) return;
      depth = Math.max(0, depth - 1);
      if (depth === 0) mark(false);
    });
    listen(dropTarget, 'dragover', (event) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      event.dataTransfer.dropEffect = 'copy';
    });
    listen(dropTarget, 'drop', async (event) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      depth = 0;
      mark(false);
      const { files, handles } = await fromDataTransfer(event.dataTransfer, { handles: dropHandles });
      if (!disposed && files.length > 0) {
        if (dropHandles) onFiles(files, 'drop', handles);
        else onFiles(files, 'drop');
      }
    });
  }

  if (zone) {
    if (zone.tabIndex < 0) zone.tabIndex = 0;
    listen(zone, 'keydown', (event) => {
      if (event.key === 'Enter' || event.key === ' ') {
        event.preventDefault();
        pick();
      }
    });
  }

  return {
    pick,
    focus() { (zone || input).focus(); },
    dispose() {
      disposed = true;
      for (const cleanup of cleanups.splice(0)) cleanup();
      for (const el of marked) el.removeAttribute(dragoverAttribute);
    },
  };
}

export const fileIntakeModule = {
  name: 'fileIntake',
  version: '1.0.0',
  type: 'fw.dom.fs',
  factory: () => ({ create: createFileIntake, fromDataTransfer }),
};
