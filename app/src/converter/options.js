// The user's conversion options: normalisation, the request fields they add
// for one file, and the tier notice that names what a format keeps.

export const FRONT_MATTER_MODES = Object.freeze(['full', 'compact', 'none']);
export const OPTION_FLAGS = Object.freeze(['notes', 'footnotes', 'pdfPictures', 'pdfStructure', 'sheetsCsv']);
// Formats whose notes the writer keeps as Markdown footnotes on request.
const FOOTNOTE_FORMATS = Object.freeze(['docx', 'odt']);
export const TIER_FORMATS = Object.freeze(['docx', 'odt', 'xlsx', 'ods', 'pptx', 'odp', 'pdf']);

export function defaultOptions() {
  return { frontMatter: 'full', notes: false, footnotes: false, pdfPictures: false, pdfStructure: false, sheetsCsv: false };
}

// Takes only well-typed known fields; anything else falls back to the default.
export function normaliseOptions(given) {
  const options = defaultOptions();
  if (given === null || typeof given !== 'object') return options;
  if (FRONT_MATTER_MODES.includes(given.frontMatter)) options.frontMatter = given.frontMatter;
  for (const flag of OPTION_FLAGS) {
    if (typeof given[flag] === 'boolean') options[flag] = given[flag];
  }
  return options;
}

// Request fields for a file of `format` (its lower-cased extension), with the
// flags that actually applied under `used`. `description` is the core's
// format description (`core.formats`): each format's page options say which
// flag sends which member.
export function optionsToRequest(format, options, description) {
  const o = normaliseOptions(options);
  const request = {};
  const used = { notes: false, footnotes: false, pdfPictures: false, pdfStructure: false, sheetsCsv: false };
  if (o.frontMatter !== 'full') request.opts = { frontMatter: o.frontMatter };
  if (o.footnotes && FOOTNOTE_FORMATS.includes(format)) {
    request.opts = { ...request.opts, footnotes: true };
    used.footnotes = true;
  }
  const record = description.formats.find((entry) => entry.name === format);
  for (const { flag, member, value } of record ? record.options : []) {
    if (!o[flag]) continue;
    request[member] = structuredClone(value);
    used[flag] = true;
  }
  return { request, used };
}

function pdfLimitsKey(used) {
  if (used.pdfPictures && used.pdfStructure) return 'tiers.pdf.limitsBoth';
  if (used.pdfPictures) return 'tiers.pdf.limitsPictures';
  if (used.pdfStructure) return 'tiers.pdf.limitsStructure';
  return 'tiers.pdf.limits';
}

// The line at the top of a done card; `t` is the text lookup.
export function tierNotice(format, used, t) {
  if (!TIER_FORMATS.includes(format)) {
    throw new Error(`revivi-ra-zo: unknown tier format "${format}"`);
  }
  const u = used || {};
  const statusKey = `tiers.${format}.${u.sheetsCsv ? 'statusCsv' : 'status'}`;
  const limitsKey = format === 'pdf'
    ? pdfLimitsKey(u)
    : `tiers.${format}.${u.notes ? 'limitsNotes' : u.footnotes ? 'limitsFootnotes' : 'limits'}`;
  const line = t('tiers.notice', { status: t(statusKey), limits: t(limitsKey) });
  return format === 'pdf' ? `${t('tiers.pdfLead')} ${line}` : line;
}
