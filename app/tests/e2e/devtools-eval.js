// Playwright runs `page.evaluate` and its kin through the page's own `eval`,
// which the page's lockdown blocks. These replacements compile the same
// function text through the DevTools protocol instead, as the engine's
// console does, so the tests see the page exactly as it runs.

const POLL_MS = 50;
const WAIT_MS = 30000;

const literal = (value) => (value === undefined ? 'undefined' : JSON.stringify(value));

export async function evaluateThroughDevTools(page) {
  const session = await page.context().newCDPSession(page);
  const run = async (expression) => {
    const { result, exceptionDetails } = await session.send('Runtime.evaluate', {
      expression, awaitPromise: true, returnByValue: true, userGesture: true,
    });
    if (exceptionDetails) {
      const description = exceptionDetails.exception?.description || exceptionDetails.text;
      throw new Error(`page.evaluate: ${description}`);
    }
    return result.value;
  };
  const query = (selector, all) => (all
    ? `[...document.querySelectorAll(${literal(selector)})]`
    : `(document.querySelector(${literal(selector)}) ?? (() => { throw new Error('no element matches ' + ${literal(selector)}); })())`);

  page.evaluate = (fn, arg) => run(`(${fn})(${literal(arg)})`);
  page.$eval = (selector, fn, arg) => run(`(${fn})(${query(selector, false)}, ${literal(arg)})`);
  page.$$eval = (selector, fn, arg) => run(`(${fn})(${query(selector, true)}, ${literal(arg)})`);
  page.waitForFunction = async (fn, arg, { timeout = WAIT_MS } = {}) => {
    const end = Date.now() + timeout;
    for (;;) {
      const value = await run(`(${fn})(${literal(arg)})`);
      if (value) return value;
      if (Date.now() > end) throw new Error(`page.waitForFunction: timed out after ${timeout} ms`);
      await new Promise((resolve) => setTimeout(resolve, POLL_MS));
    }
  };
  return page;
}
