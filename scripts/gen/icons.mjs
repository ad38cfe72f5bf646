// Renders the page's PNG icons and favicon.ico from app/icons/icon.svg with
// headless Chromium. Run once after changing the drawing and commit the
// output: node scripts/gen/icons.mjs
//
// The maskable icons put the drawing inside the central safe zone of a
// full-bleed background, as installers crop them to any shape.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const iconDir = path.join(repo, 'app/icons');
const svg = fs.readFileSync(path.join(iconDir, 'icon.svg'), 'utf8');
const source = `data:image/svg+xml;base64,${Buffer.from(svg).toString('base64')}`;

const plain = [16, 32, 48, 192, 256, 512].map((size) => ({ name: `icon-${size}.png`, size, maskable: false }));
const outputs = [
  ...plain,
  { name: 'maskable-192.png', size: 192, maskable: true },
  { name: 'maskable-512.png', size: 512, maskable: true },
  { name: 'apple-touch-icon.png', size: 180, maskable: true },
];

// Draws the icon on a canvas in the page and returns the PNG bytes.
async function render(page, { size, maskable }) {
  const data = await page.evaluate(async ({ src, size, maskable }) => {
    const image = new Image();
    image.src = src;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = size;
    canvas.height = size;
    const context = canvas.getContext('2d');
    const inner = maskable ? Math.round(size * 0.8) : size;
    if (maskable) {
      context.fillStyle = '#2b5fd9';
      context.fillRect(0, 0, size, size);
    }
    context.imageSmoothingQuality = 'high';
    context.drawImage(image, (size - inner) / 2, (size - inner) / 2, inner, inner);
    return canvas.toDataURL('image/png').split(',')[1];
  }, { src: source, size, maskable });
  return Buffer.from(data, 'base64');
}

// An ICO file whose images are PNG data, one directory entry each.
function ico(pngs) {
  const header = Buffer.alloc(6 + 16 * pngs.length);
  header.writeUInt16LE(0, 0);
  header.writeUInt16LE(1, 2);
  header.writeUInt16LE(pngs.length, 4);
  let offset = header.length;
  pngs.forEach(({ size, bytes }, i) => {
    const entry = 6 + 16 * i;
    header.writeUInt8(size % 256, entry);
    header.writeUInt8(size % 256, entry + 1);
    header.writeUInt16LE(1, entry + 4);
    header.writeUInt16LE(32, entry + 6);
    header.writeUInt32LE(bytes.length, entry + 8);
    header.writeUInt32LE(offset, entry + 12);
    offset += bytes.length;
  });
  return Buffer.concat([header, ...pngs.map((p) => p.bytes)]);
}

const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args: ['--no-sandbox', '--disable-dev-shm-usage'] });
try {
  const rendered = new Map();
  const page = await browser.newPage();
  for (const output of outputs) {
    const bytes = await render(page, output);
    fs.writeFileSync(path.join(iconDir, output.name), bytes);
    rendered.set(output.name, bytes);
  }
  const small = [16, 32, 48].map((size) => ({ size, bytes: rendered.get(`icon-${size}.png`) }));
  fs.writeFileSync(path.join(repo, 'app/favicon.ico'), ico(small));
} finally {
  await browser.close();
}
