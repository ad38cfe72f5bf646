// Digests through the web engine's own service (crypto.subtle). Like the
// other cryptographic modules it never throws: a failure resolves to null
// after one console warning saying what went wrong.

const ALGORITHMS = ['SHA-1', 'SHA-256', 'SHA-384', 'SHA-512'];

export function createWebcryptoDigest(subtle = globalThis.crypto?.subtle, log = globalThis.console) {
  const isAvailable = () => typeof subtle?.digest === 'function';

  async function digest(algorithm, bytes) {
    if (!isAvailable()) {
      log.warn('[crypto] NOT READY: crypto.subtle unavailable');
      return null;
    }
    if (!(bytes instanceof Uint8Array)) {
      log.warn('[crypto] INVALID: webcryptoDigest: data must be a Uint8Array');
      return null;
    }
    const name = typeof algorithm === 'string' ? algorithm.toUpperCase() : algorithm;
    if (!ALGORITHMS.includes(name)) {
      log.warn(`[crypto] INVALID: webcryptoDigest: unsupported algorithm '${algorithm}'`);
      return null;
    }
    try {
      return new Uint8Array(await subtle.digest(name, bytes));
    } catch (error) {
      log.warn(`[crypto] FAIL: webcryptoDigest.digest: ${error?.message ?? error}`);
      return null;
    }
  }

  return {
    isAvailable,
    digest,
    sha256: (bytes) => digest('SHA-256', bytes),
    sha384: (bytes) => digest('SHA-384', bytes),
    sha512: (bytes) => digest('SHA-512', bytes),
  };
}

export const webcryptoDigestModule = {
  name: 'webcryptoDigest',
  version: '1.0.0',
  type: 'fw.crypto.webcrypto',
  factory: () => createWebcryptoDigest(),
};
