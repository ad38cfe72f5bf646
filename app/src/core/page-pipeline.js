// The page's conversion pipeline: checks the request, picks the format from
// the file name, hashes the bytes with the engine's digest service, times the
// work with the page clock and has the WebAssembly core do the rest.
//
//   const pipeline = createPagePipeline(await loadCore(), runtime);
//   const result = await pipeline.toMd({ name, bytes, convertedAt, opts, ... });

import { clockModule } from '../services/clock.js';
import { ModuleRuntime } from '../runtime/module-runtime.js';
import { hexModule } from './hex.js';
import { webcryptoDigestModule } from './webcrypto-digest.js';

const given = (value) => value !== undefined && value !== null;

// The lower-cased text after the last point of the name; empty without one.
export function formatOf(name) {
  if (typeof name !== 'string') return '';
  const point = name.lastIndexOf('.');
  return point < 0 ? '' : name.slice(point + 1).toLowerCase();
}

// The page's checks, in order, against the core's format description
// (`core.formats`); returns the format's name.
export function validatePageRequest(request, description) {
  const { convertedAt } = request;
  if (typeof convertedAt !== 'string' || convertedAt === '') throw new Error('radoz: convertedAt is required');
  const extension = `.${formatOf(request.name)}`;
  const record = description.formats.find((entry) => entry.extensions.includes(extension));
  if (typeof request.name !== 'string' || !record) throw new Error('radoz: unsupported format');
  for (const check of description.checks) {
    if (given(request[check.member]) && !check.formats.includes(record.name)) throw new Error(check.message);
  }
  return record.name;
}

// `core` is the loaded WebAssembly core (or a promise of it); `runtime` the
// module runtime on which the pipeline finds `clock`, `webcryptoDigest` and
// `hex`, registering them when absent.
export function createPagePipeline(core, runtime = new ModuleRuntime()) {
  runtime.registerAllDeep([clockModule, webcryptoDigestModule, hexModule]);
  const clock = runtime.resolve('clock');
  const digest = runtime.resolve('webcryptoDigest');
  const hex = runtime.resolve('hex');

  async function toMd(request) {
    const loaded = await core;
    const format = validatePageRequest(request, loaded.formats);
    const start = clock.monotonic();
    const sha256 = await digest.sha256(request.bytes);
    if (!sha256) throw new Error('revivi-ra-zo: SHA-256 is not available');

    const coreRequest = { name: request.name, convertedAt: request.convertedAt };
    for (const member of ['opts', ...loaded.formats.members]) {
      if (given(request[member])) coreRequest[member] = request[member];
    }
    coreRequest.format = format;
    coreRequest.sourceSha256 = hex.fromBytes(sha256);
    const result = loaded.convert(coreRequest, request.bytes);
    result.ms = clock.since(start);
    result.assets ??= [];
    result.format = format;
    return result;
  }

  return { toMd };
}
