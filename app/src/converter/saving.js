// Saving a Markdown text or an archive: through the engine's save dialog when
// it has one, else as a download.

import { allDocumentsEntries, baseName, documentEntries } from './bundle.js';

const MARKDOWN = { description: 'Markdown', mime: 'text/markdown', extension: '.md', download: 'text/markdown;charset=utf-8' };
const ZIP = { description: 'ZIP', mime: 'application/zip', extension: '.zip', download: 'application/zip' };

// zipSync takes [{ name, bytes }] and gives the archive's bytes; safeName
// makes a document's base name fit to be a file name and a folder in an
// archive (no separators, no "..", no control characters).
export function createSaver({ fsAccess, download, a11y, t, zipSync, safeName }) {
  const stem = (fileName) => safeName(baseName(fileName));
  const save = async (name, data, kind) => {
    try {
      if (fsAccess.support().fsa) {
        const handle = await fsAccess.pickSave({
          suggestedName: name,
          types: [{ description: kind.description, accept: { [kind.mime]: [kind.extension] } }],
        });
        if (!handle) return;
        await fsAccess.write(handle, data);
        a11y.announce(t('card.saved', { name }));
      } else if (typeof data === 'string') {
        download.text(data, name, kind.download);
      } else {
        download.bytes(data, name, kind.download);
      }
    } catch {
      a11y.announce(t('card.saveFailed', { name }));
    }
  };

  // The archive is built before the dialog opens, so a failure to build it
  // is reported like a failed save.
  const saveArchive = (name, buildEntries) => {
    let bytes;
    try {
      bytes = zipSync(buildEntries());
    } catch {
      a11y.announce(t('card.saveFailed', { name }));
      return Promise.resolve();
    }
    return save(name, bytes, ZIP);
  };

  return {
    saveMarkdown: (fileName, markdown) => save(`${stem(fileName)}.md`, markdown, MARKDOWN),
    saveBundle: (fileName, result) => saveArchive(`${stem(fileName)}.zip`,
      () => documentEntries(`${stem(fileName)}.md`, result)),
    saveAll: (documents) => saveArchive('documents.zip', () => allDocumentsEntries(documents, safeName)),
  };
}
