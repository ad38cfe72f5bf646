// Downloads through a temporary link element; page-local addresses made for
// the data are released right after the click.

function clickLink(href, name) {
  const link = document.createElement('a');
  link.href = href;
  link.download = name;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
}

export function createDownload() {
  const blob = (data, name) => {
    const address = URL.createObjectURL(data);
    try { clickLink(address, name); } finally { URL.revokeObjectURL(address); }
  };
  return {
    url(address, name) { clickLink(address, name); },
    blob,
    bytes(bytes, name, type = 'application/octet-stream') { blob(new Blob([bytes], { type }), name); },
    text(text, name, type = 'text/plain;charset=utf-8') { blob(new Blob([text], { type }), name); },
  };
}

export const downloadModule = { name: 'download', version: '1.0.0', type: 'fw.dom.fs', factory: createDownload };
