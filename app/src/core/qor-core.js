// The conversion core compiled to WebAssembly, behind a small JavaScript API.
// Strings and bytes are copied into the module's memory for each call and the
// output copied back out; a failure inside the core arrives as an Error with
// the core's own message (and its `code` when it has one).
//
//   const core = await loadCore();  // or loadCore(await compileCore())
//   core.formats;  // { formats: [{ name, extensions, options }], members, checks }
//   const result = core.convert({ name, convertedAt, format, sourceSha256, ... }, bytes);
//   const html = core.renderHtml(markdown);
//   const archive = core.zip([{ name: 'a.md', bytes }]);

import createQorCore from './qor-core-wasm.js';

const encoder = new TextEncoder();
const decoder = new TextDecoder();

const defaultWasmUrl = new URL('./qor-core-wasm.wasm', import.meta.url);

// The module's bytes as a response: from the offline cache when it holds
// them, else from the network (through the offline worker when one runs).
async function fetchModule(url) {
  try {
    const cached = await globalThis.caches?.match(url.href);
    if (cached) return cached;
  } catch {
    // No usable cache storage (an opaque origin, a host without it).
  }
  const response = await fetch(url, { credentials: 'same-origin' });
  if (!response.ok) throw new Error(`qor-core: could not load ${url} (${response.status})`);
  return response;
}

// Compiles the core's WebAssembly module from its URL: streaming in the
// browser, a file read under Node (whose fetch does not read file: URLs). The
// compiled module may be handed to a worker and instantiated there.
export async function compileCore(wasmUrl = defaultWasmUrl) {
  const url = new URL(wasmUrl, globalThis.location?.href ?? import.meta.url);
  if (url.protocol === 'file:') {
    const { readFile } = await import('node:fs/promises');
    return WebAssembly.compile(await readFile(url));
  }
  const response = await fetchModule(url);
  if (WebAssembly.compileStreaming) {
    try {
      return await WebAssembly.compileStreaming(response.clone());
    } catch {
      // A server without the application/wasm type: compile from the bytes.
    }
  }
  return WebAssembly.compile(await response.arrayBuffer());
}

// `source` is the module's URL or the module compiled by `compileCore`.
export async function loadCore(source = defaultWasmUrl) {
  const compiled = source instanceof WebAssembly.Module ? Promise.resolve(source) : compileCore(source);
  // The glue waits for `done` without end when compiling fails: race it.
  let failLoad;
  const failed = new Promise((_, reject) => {
    failLoad = reject;
  });
  const module = await Promise.race([
    createQorCore({
      instantiateWasm(imports, done) {
        compiled
          .then((wasm) => WebAssembly.instantiate(wasm, imports).then((instance) => done(instance, wasm)))
          .catch(failLoad);
        return {};
      },
    }),
    failed,
  ]);
  const exports = {
    alloc: module._qor_alloc,
    free: module._qor_free,
    output: module._qor_output,
    outputLength: module._qor_output_length,
    blob: module._qor_blob,
    blobLength: module._qor_blob_length,
    release: module._qor_release,
    version: module._qor_version,
    convert: module._qor_convert,
    renderHtml: module._qor_render_html,
    safeFileName: module._qor_safe_file_name,
    zip: module._qor_zip,
    formats: module._qor_formats,
  };
  // The memory may grow during any call: always read it afresh.
  const heap = () => module.HEAPU8;

  // Copies `bytes` into fresh module memory; the caller frees it.
  function place(bytes) {
    const pointer = exports.alloc(bytes.length);
    heap().set(bytes, pointer);
    return pointer;
  }

  function copyOut(pointer, length) {
    return heap().slice(pointer, pointer + length);
  }

  // Calls an export with byte arguments, each passed as pointer and length.
  // Returns the output bytes and the blob; throws the core's failure.
  function call(fn, ...inputs) {
    const pointers = [];
    try {
      const args = [];
      for (const input of inputs) {
        const pointer = place(input);
        pointers.push(pointer);
        args.push(pointer, input.length);
      }
      const status = fn(...args);
      const output = copyOut(exports.output(), exports.outputLength());
      if (status !== 0) {
        const failure = JSON.parse(decoder.decode(output));
        const error = new Error(failure.message);
        if (failure.code) error.code = failure.code;
        throw error;
      }
      return { output, blob: copyOut(exports.blob(), exports.blobLength()) };
    } finally {
      for (const pointer of pointers) exports.free(pointer);
      exports.release();
    }
  }

  const text = (value) => encoder.encode(String(value));

  function version() {
    const pointer = exports.version();
    const memory = heap();
    let end = pointer;
    while (memory[end] !== 0) end += 1;
    return decoder.decode(memory.subarray(pointer, end));
  }

  return {
    // The page's conversion of one file. `request` holds what the page sends
    // (name, convertedAt, opts, includeNotes, sheets, pdfInfer, pdfInclude)
    // with `format` and `sourceSha256` already chosen and computed. Returns
    // { markdown, anchors, lossy, losses, assets }, each asset with its bytes
    // as a Uint8Array when the core has them.
    convert(request, bytes) {
      if (!(bytes instanceof Uint8Array)) throw new TypeError('qor-core: bytes must be a Uint8Array');
      const { output, blob } = call(exports.convert, text(JSON.stringify(request)), bytes);
      const result = JSON.parse(decoder.decode(output));
      let offset = 0;
      for (const asset of result.assets) {
        if (asset.size === undefined) continue;
        asset.bytes = blob.slice(offset, offset + asset.size);
        offset += asset.size;
        delete asset.size;
      }
      return result;
    },

    // Markdown to HTML with the engine's options (safe defaults when none),
    // a leading front matter block left out.
    renderHtml(markdown, options) {
      const optionsText = options === undefined ? '' : JSON.stringify(options);
      const { output } = call(exports.renderHtml, text(markdown), text(optionsText));
      return decoder.decode(output);
    },

    // `name` made fit to be one file name and one link segment: no
    // separators, no "..", no control characters, bounded length; `fallback`
    // when nothing is left. The command names its files the same way.
    safeFileName(name, fallback) {
      return decoder.decode(call(exports.safeFileName, text(name), text(fallback)).output);
    },

    // A ZIP archive of [{ name, bytes }] in order: deflated at level 6, dated now.
    zip(entries) {
      const list = entries.map(({ name, bytes }) => {
        if (!(bytes instanceof Uint8Array)) throw new TypeError('qor-core: entry bytes must be a Uint8Array');
        return { name: String(name), size: bytes.length };
      });
      const data = new Uint8Array(list.reduce((sum, entry) => sum + entry.size, 0));
      let offset = 0;
      for (const { bytes } of entries) {
        data.set(bytes, offset);
        offset += bytes.length;
      }
      return call(exports.zip, text(JSON.stringify(list)), data).output;
    },

    version: version(),

    // What the core's format records tell the page: each format's `name`,
    // `extensions` and page `options` ({ flag, member, value }: the option
    // `flag` on sends `member` with `value`), the request `members` the page
    // may send, and the `checks` of format-bound members in order
    // ({ member, formats, message }).
    formats: JSON.parse(decoder.decode(call(exports.formats).output)),
  };
}
