// Naming of saved files and the archives of one or all documents, with the
// picture links of each Markdown rewritten to point into its folder.

const encoder = new TextEncoder();

// The name before its last point; a name without a point, or whose only point
// is its first character, is taken whole.
export function baseName(fileName) {
  const dot = fileName.lastIndexOf('.');
  return dot > 0 ? fileName.slice(0, dot) : fileName;
}

// The picture assets that go into an archive: images with bytes, first of each name.
export function pictureAssets(assets) {
  const seen = new Set();
  const pictures = [];
  for (const asset of assets || []) {
    if (asset && asset.kind === 'image' && asset.bytes && !seen.has(asset.name)) {
      seen.add(asset.name);
      pictures.push(asset);
    }
  }
  return pictures;
}

export function hasPictures(result) {
  return pictureAssets(result && result.assets).length > 0;
}

function linkTarget(path) {
  if (!/[\s()<>]/.test(path)) return path;
  return `<${path.replace(/[<>]/g, (c) => `\\${c}`)}>`;
}

// Image syntax "![alt](target)" with the target bare (no white space, no ")")
// or in angle brackets (no ">" or line break), nothing after it.
const IMAGE = /!\[([^\]]*)\]\((?:<([^>\n\r]*)>|([^\s)]+))\)/g;

// Points every image whose target is exactly one of `names` into `folder`.
export function rewriteImageLinks(markdown, names, folder) {
  if (names.size === 0) return markdown;
  return markdown.replace(IMAGE, (whole, alt, angled, bare) => {
    const target = angled !== undefined ? angled : bare;
    if (!names.has(target)) return whole;
    return `![${alt}](${linkTarget(`${folder}/${target}`)})`;
  });
}

// Archive entries of one document saved under the Markdown name `mdName`.
export function documentEntries(mdName, result) {
  const folder = mdName.replace(/\.md$/, '');
  const pictures = pictureAssets(result.assets);
  const names = new Set(pictures.map((p) => p.name));
  const entries = pictures.map((p) => ({ name: `${folder}/${p.name}`, bytes: p.bytes }));
  const markdown = rewriteImageLinks(result.markdown, names, folder);
  entries.push({ name: mdName, bytes: encoder.encode(markdown) });
  return entries;
}

// Distinct Markdown names for a list of file names: "a.md", "a (2).md", ...;
// `safeName` makes each base name fit to be a file and folder name.
export function uniqueMarkdownNames(fileNames, safeName) {
  const taken = new Set();
  return fileNames.map((fileName) => {
    const base = safeName(baseName(fileName));
    let name = `${base}.md`;
    for (let n = 2; taken.has(name); n += 1) name = `${base} (${n}).md`;
    taken.add(name);
    return name;
  });
}

// Entries of "documents.zip" from [{ name, result }] in list order.
export function allDocumentsEntries(documents, safeName) {
  if (documents.length === 0) throw new Error('revivi-ra-zo: nothing to bundle');
  const mdNames = uniqueMarkdownNames(documents.map((d) => d.name), safeName);
  return documents.flatMap((d, i) => documentEntries(mdNames[i], d.result));
}
