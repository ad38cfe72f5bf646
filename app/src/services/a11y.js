// Screen-reader announcements through live regions, and ARIA helpers.

function regionFor(politeness) {
  const selector = `[data-fw-a11y="${politeness}"]`;
  let region = document.querySelector(selector);
  if (region && region.isConnected) return region;
  region = document.createElement('div');
  region.setAttribute('aria-live', politeness);
  region.setAttribute('aria-atomic', 'true');
  region.setAttribute('role', politeness === 'assertive' ? 'alert' : 'status');
  region.setAttribute('data-fw-a11y', politeness);
  // Visually hidden but read: it must not depend on any page style sheet.
  Object.assign(region.style, {
    position: 'absolute', width: '1px', height: '1px', margin: '-1px', padding: '0',
    border: '0', overflow: 'hidden', clip: 'rect(0 0 0 0)', whiteSpace: 'nowrap',
  });
  document.body.append(region);
  return region;
}

function idsOf(targets) {
  const list = Array.isArray(targets) ? targets : [targets];
  return list.map((t) => (typeof t === 'string' ? t : t.id)).filter(Boolean).join(' ');
}

export function createA11y() {
  return {
    announce(text, politeness = 'polite') {
      const level = politeness === 'assertive' ? 'assertive' : 'polite';
      const region = regionFor(level);
      region.textContent = '';
      setTimeout(() => { region.textContent = String(text); }, 0);
    },
    clearAnnouncements() {
      for (const region of document.querySelectorAll('[data-fw-a11y]')) region.textContent = '';
    },
    aria(element, attributes) {
      for (const [name, value] of Object.entries(attributes)) {
        const attr = name.startsWith('aria-') ? name : `aria-${name}`;
        if (value === null || value === undefined || value === false) element.removeAttribute(attr);
        else element.setAttribute(attr, String(value));
      }
    },
    labelledBy(element, targets) { element.setAttribute('aria-labelledby', idsOf(targets)); },
    describedBy(element, targets) { element.setAttribute('aria-describedby', idsOf(targets)); },
    setRole(element, role) { element.setAttribute('role', role); },
    removeRole(element) { element.removeAttribute('role'); },
    prefersReducedMotion() {
      return typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches;
    },
  };
}

export const a11yModule = { name: 'a11y', version: '1.0.0', type: 'fw.dom.utils', factory: createA11y };
