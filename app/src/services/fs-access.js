// File-system dialogs and file handles, and the origin-private file system.

const UNSUPPORTED = 'fsAccess: File System Access API not supported';

function isAbort(error) {
  return error && error.name === 'AbortError';
}

function requireKind(handle, kind, operation) {
  const expected = kind === 'file' ? 'FileSystemFileHandle' : 'FileSystemDirectoryHandle';
  if (!handle || handle.kind !== kind) {
    throw new Error(`fsAccess.${operation}: invalid handle (${expected} expected)`);
  }
}

export function createFsAccess(scope = globalThis) {
  const fsa = typeof scope.showOpenFilePicker === 'function' && typeof scope.showSaveFilePicker === 'function';
  const hasOpfs = Boolean(scope.navigator && scope.navigator.storage && scope.navigator.storage.getDirectory);
  let opfsRoot = null;

  const dialog = async (open, fallback) => {
    if (!fsa) throw new Error(UNSUPPORTED);
    try { return await open(); } catch (error) {
      if (isAbort(error)) return fallback;
      throw error;
    }
  };

  return {
    support() {
      return { fsa, opfs: hasOpfs, writableStreams: typeof scope.WritableStream === 'function' };
    },
    pickFile: (options) => dialog(async () => (await scope.showOpenFilePicker({ ...options, multiple: false }))[0], null),
    pickFiles: (options) => dialog(() => scope.showOpenFilePicker({ ...options, multiple: true }), []),
    pickDirectory: (options) => dialog(() => scope.showDirectoryPicker(options), null),
    pickSave: (options) => dialog(() => scope.showSaveFilePicker(options), null),
    async read(handle, { as = 'bytes' } = {}) {
      requireKind(handle, 'file', 'read');
      const file = await handle.getFile();
      if (as === 'text') return file.text();
      if (as === 'stream') return file.stream();
      return new Uint8Array(await file.arrayBuffer());
    },
    async write(handle, data, { append = false } = {}) {
      requireKind(handle, 'file', 'write');
      const writable = await handle.createWritable({ keepExistingData: append });
      try {
        if (append) await writable.seek((await handle.getFile()).size);
        await writable.write(data);
      } finally {
        await writable.close();
      }
    },
    async getFile(handle) {
      requireKind(handle, 'file', 'getFile');
      return handle.getFile();
    },
    async getFileHandle(directory, name, options) {
      requireKind(directory, 'directory', 'getFileHandle');
      return directory.getFileHandle(name, options);
    },
    async getDirectoryHandle(directory, name, options) {
      requireKind(directory, 'directory', 'getDirectoryHandle');
      return directory.getDirectoryHandle(name, options);
    },
    async *list(directory) {
      requireKind(directory, 'directory', 'list');
      for await (const [name, handle] of directory.entries()) yield { name, kind: handle.kind, handle };
    },
    async remove(directory, name, options) {
      requireKind(directory, 'directory', 'remove');
      return directory.removeEntry(name, options);
    },
    async opfs() {
      if (!hasOpfs) throw new Error('fsAccess: OPFS (navigator.storage.getDirectory) not supported');
      opfsRoot = opfsRoot || await scope.navigator.storage.getDirectory();
      return opfsRoot;
    },
  };
}

export const fsAccessModule = { name: 'fsAccess', version: '1.0.0', type: 'fw.dom.fs', factory: () => createFsAccess() };
