#!/usr/bin/env python3
"""End-to-end tests of the desktop app, driven through its test control
(QOR_SHELL_TEST_CONTROL=1, JSON lines on standard input and output), under
Xvfb when there is no display. Each run gets fresh XDG folders and a stand-in
default browser that only records the addresses it is asked to open.

usage: e2e.py PROGRAM DOCX [SCREENSHOT_DIR]  (the README screenshot: desktop-app.png)
"""
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

PROGRAM, DOCX = sys.argv[1], sys.argv[2]
SCREENSHOT_DIR = sys.argv[3] if len(sys.argv) > 3 else None
failures = []


def check(name, ok, detail=""):
    print(("PASS " if ok else "FAIL ") + name + ("" if ok else f": {detail}"), flush=True)
    if not ok:
        failures.append(name)


class Shell:
    def __init__(self, home, args):
        self.home = home
        env = dict(os.environ, QOR_SHELL_TEST_CONTROL="1", HOME=home,
                   XDG_STATE_HOME=f"{home}/state", XDG_DATA_HOME=f"{home}/data",
                   XDG_CONFIG_HOME=f"{home}/config", XDG_CACHE_HOME=f"{home}/cache")
        command = [PROGRAM] + args
        if not os.environ.get("DISPLAY"):
            command = ["xvfb-run", "-a", "-s", "-screen 0 1600x1200x24"] + command
        self.log = open(f"{home}/stderr.txt", "w+")
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.log,
                                     env=env, text=True, bufsize=1)
        self.next_id = 0

    def call(self, timeout=30, **command):
        self.next_id += 1
        command["id"] = self.next_id
        self.proc.stdin.write(json.dumps(command) + "\n")
        self.proc.stdin.flush()
        deadline = time.time() + timeout
        while time.time() < deadline:
            ready, _, _ = select.select([self.proc.stdout], [], [], deadline - time.time())
            if not ready:
                break
            line = self.proc.stdout.readline()
            if not line:
                raise RuntimeError("the program ended: " + self.stderr())
            answer = json.loads(line)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(answer["error"])
                return answer.get("value")
        raise RuntimeError(f"no answer to {command}")

    def page(self, body, world="test"):
        return self.call(eval=body, world=world)

    def wait_for(self, body, predicate, timeout=60):
        deadline = time.time() + timeout
        value = None
        while time.time() < deadline:
            value = self.page(body)
            if predicate(value):
                return value
            time.sleep(0.25)
        return value

    def close(self):
        try:
            self.call(close=True)
        except RuntimeError:
            pass
        try:
            self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()

    def stderr(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()


def fake_browser(home):
    """A default handler for http(s) and mailto that records each address."""
    opened = f"{home}/opened.txt"
    opener = f"{home}/opener.sh"
    with open(opener, "w") as f:
        f.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{opened}"\n')
    os.chmod(opener, 0o755)
    os.makedirs(f"{home}/data/applications", exist_ok=True)
    with open(f"{home}/data/applications/qor-test-browser.desktop", "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Test browser\n"
                f"Exec={opener} %u\n"
                "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n")
    os.makedirs(f"{home}/config", exist_ok=True)
    with open(f"{home}/config/mimeapps.list", "w") as f:
        f.write("[Default Applications]\n" + "".join(
            f"x-scheme-handler/{s}=qor-test-browser.desktop\n" for s in ("http", "https", "mailto")))
    return opened


CARDS = ("return [...document.querySelectorAll('article.qro-card')]"
         ".map((c) => ({state: c.dataset.state, name: c.querySelector('h2, h3, .qro-card-title')?.textContent}))")

# What the page's lockdown did, seen from inside the page's own world: each
# denylisted member must be a non-configurable accessor that refuses use.
LOCKDOWN = r"""
const attempt = (f) => { try { f(); return 'ran'; } catch (e) { return String((e && e.message) || e); } };
const deny = {
  window: [window, ['eval', 'alert', 'confirm', 'prompt', 'Function', 'open', 'import', 'importScripts', 'Reflect']],
  document: [document, ['write', 'writeln', 'open', 'close', 'execCommand', 'execScript', 'evaluate', 'implementation', 'createContextualFragment']],
  'Element.prototype': [Element.prototype, ['setHTML', 'evaluate']],
  'Range.prototype': [Range.prototype, ['createContextualFragment']],
  history: [history, ['pushState', 'replaceState', 'go', 'back', 'forward']],
  performance: [performance, ['now', 'mark', 'measure', 'getEntries']],
  crypto: [crypto, ['randomUUID']],
};
const notBlocked = [];
for (const [name, [holder, members]] of Object.entries(deny)) {
  for (const member of members) {
    const d = Object.getOwnPropertyDescriptor(holder, member);
    if (!d || !d.get || d.configurable) notBlocked.push(name + '.' + member);
  }
}
const div = document.createElement('div');
div.innerHTML = '<b>x</b>';
return {
  sanity: document.getElementById('converter').dataset.sanity,
  core: document.getElementById('converter').dataset.core,
  workerSanity: document.getElementById('converter').dataset.sanityWorker,
  notBlocked,
  eval: attempt(() => window.eval('1')),
  random: attempt(() => Math.random()),
  markupAsText: div.textContent,
  dateStep: Date.now() % 100,
  replacer: attempt(() => JSON.stringify({a: 1}, (k, v) => v)),
  reviver: attempt(() => JSON.parse('{}', (k, v) => v)),
  frozenArray: Object.isFrozen(Array.prototype),
  frameSrc: attempt(() => { document.createElement('iframe').src = 'about:blank'; }),
  domain: attempt(() => { document.domain = 'app'; }),
  stringTimer: attempt(() => setTimeout('1')),
};
"""


def main():
    root = tempfile.mkdtemp(prefix="qor-shell-e2e-")
    try:
        # 1. A DOCX, a folder and a missing file: one done card.
        home = f"{root}/first"
        os.makedirs(home)
        opened = fake_browser(home)
        shell = Shell(home, [DOCX, root, f"{root}/missing.docx"])
        cards = shell.wait_for(CARDS, lambda v: bool(v) and all(c["state"] != "working" for c in v))
        check("launch: one done card for the DOCX", cards is not None and len(cards) == 1 and cards[0]["state"] == "done"
              and "quarterly-report.docx" in (cards[0]["name"] or ""), cards)

        boot = shell.call(boot=True)
        check("boot script reports its steps", boot == {"native": True, "steps": [
            "fwSanity:allowJsonReplacer", "serviceWorker:removed", "launchQueue:native"]}, boot)
        info = shell.page("return Object.getOwnPropertyDescriptor(window, '__qorNativeInfo')?.value ?? null", world="page")
        check("host description", info == {"native": True, "platform": "linux", "version": info and info.get("version"),
                                           "shell": "0.1.0", "channel": "site"} and bool(info.get("version")), info)

        lockdown = shell.page(LOCKDOWN, world="page")
        check("lockdown applied inside WebKit", lockdown["sanity"] == "base" and lockdown["eval"] == "not allowed"
              and lockdown["random"].startswith("not allowed") and lockdown["markupAsText"] == "<b>x</b>"
              and lockdown["dateStep"] == 0 and lockdown["reviver"] == "not allowed" and lockdown["frozenArray"]
              and lockdown["replacer"] == "ran" and lockdown["frameSrc"] == "not allowed"
              and lockdown["domain"] == "not allowed" and lockdown["stringTimer"] == "not allowed", lockdown)
        check("every denylisted member blocked", lockdown["notBlocked"] == [], lockdown["notBlocked"])
        check("conversions run in a locked-down worker", lockdown["core"] == "worker"
              and lockdown["workerSanity"] == "base", [lockdown["core"], lockdown["workerSanity"]])

        # 2. Links: the web stays outside the window, file: is refused.
        page_uri = shell.call(window=True)["uri"]
        for href in ("https://example.org/qor-test", "file:///etc/hostname", "ftp://example.org/qor-test"):
            shell.page(f"const a = document.createElement('a'); a.href = {json.dumps(href)};"
                       "document.body.append(a); a.click(); a.remove(); return true")
        time.sleep(2)
        check("external link not opened in the window", shell.call(window=True)["uri"] == page_uri)
        recorded = open(opened).read().split() if os.path.exists(opened) else []
        check("https link handed to the default browser", recorded == ["https://example.org/qor-test"], recorded)
        # WebKit itself stops file: from the app's page; other schemes reach the shell's refusal.
        check("ftp link refused and logged", "qor-native-shell: refused navigation to ftp://example.org/qor-test"
              in shell.stderr(), shell.stderr())

        if SCREENSHOT_DIR:
            shell.call(screenshot=f"{root}/desktop-app.png")
            shutil.copy(f"{root}/desktop-app.png", f"{SCREENSHOT_DIR}/desktop-app.png")

        # 3. Window state: written on close, restored, a damaged one ignored.
        shell.close()
        state_file = f"{home}/state/qor-revivi-ra-zo/window-state.txt"
        saved = open(state_file).read() if os.path.exists(state_file) else ""
        check("window state written on close", saved.startswith("qor-window-state/1\n") and " 1100 780 0\n" in saved, saved)

        with open(state_file, "w") as f:
            f.write("qor-window-state/1\n40 30 900 600 0\n")
        shell = Shell(home, [])
        placement = shell.call(window=True)
        check("saved window state restored", (placement["width"], placement["height"], placement["left"],
                                               placement["top"]) == (900, 600, 40, 30), placement)
        shell.close()

        with open(state_file, "w") as f:
            f.write("qor-window-state/1\n40 30 900 600\n")
        shell = Shell(home, [])
        placement = shell.call(window=True)
        check("damaged window state ignored", (placement["width"], placement["height"]) == (1100, 780), placement)
        shell.close()

        with open(state_file, "w") as f:
            f.write("qor-window-state/1\n-8 -8 1000 700 1\n")
        shell = Shell(home, [])
        time.sleep(1)
        placement = shell.call(window=True)
        check("maximized state restored", placement["maximized"] is True and placement["width"] == 1000, placement)
        shell.close()
    finally:
        shutil.rmtree(root, ignore_errors=True)
    if failures:
        sys.exit(f"{len(failures)} failed: {', '.join(failures)}")


if __name__ == "__main__":
    main()
