// Bytes as lower-case hexadecimal text.

const digits = Array.from({ length: 256 }, (_, byte) => byte.toString(16).padStart(2, '0'));

export function fromBytes(bytes) {
  let text = '';
  for (const byte of bytes) text += digits[byte];
  return text;
}

export const hexModule = {
  name: 'hex',
  version: '1.0.0',
  type: 'fw.io.encoding',
  factory: () => ({ fromBytes }),
};
