"""The page inside the real program, driven and read in its own engine (WebKitGTK) through
WebKit's WebDriver: what a browser test in Chromium cannot show (key names, drag data, styles the
engine drops). The program allows the driver only in debug builds and only when started with
PINLET_TEST_AUTOMATION, which EngineTest sets for every program it starts.

Input stays a person's: clicks, drags and keys go through xdotool to the real window, past the
window manager, so the page sees what WebKitGTK makes of X events (Shift+Tab arrives as the key
"Unidentified" with the code "Tab"). The driver only finds elements and reads the page. A driven
page opens no file chooser (WebKit answers file inputs for the driver): test those without it.

    class Traps(EngineTest):
        def test_x(self):
            program = self.start_ready()
            page = self.page(program)                     # the main window's page
            page.click("button[aria-label='打开应用菜单']")  # waits for the element, clicks its centre
            page.press("shift+Tab")                       # real keys, as harness.press
            page.wait_for_focus_in("[role='menu']")      # waits for the focus inside a selector
            page.read("return document.activeElement.textContent")  # evaluates a read
            page.switch("quick-add")                      # the quick-add window's page
"""

import json
import socket
import subprocess
import urllib.error
import urllib.request

from tests.desktop.harness import QUICK_ADD_TITLE, DesktopTest, press, visible_windows, wait_until, xdotool

DRIVER = "WebKitWebDriver"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Page:
    """One WebDriver session on a running program; the current window's page is the one read."""

    def __init__(self, program, automation_address):
        self.program = program
        self.port = free_port()
        self.driver = subprocess.Popen([DRIVER, f"--port={self.port}", f"--target={automation_address}"],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_until(self._ready, what="the WebDriver to listen")
            self.session = wait_until(self._new_session, what="a WebDriver session on the program")
        except AssertionError:
            self.driver.kill()
            self.driver.wait(10)
            raise
        self.label = "main"

    def _new_session(self):
        # Refused until the program's inspector server listens, early in its start.
        try:
            return self._call("POST", "/session", {"capabilities": {"alwaysMatch": {}}})["sessionId"]
        except AssertionError:
            return None

    def _ready(self):
        try:
            return self._call("GET", "/status").get("ready")
        except OSError:
            return False

    def _call(self, method, path, body=None):
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", method=method,
                                         data=None if body is None else json.dumps(body).encode(),
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=30) as answer:
                return json.loads(answer.read())["value"]
        except urllib.error.HTTPError as error:
            raise AssertionError(f"WebDriver {method} {path}: {error.read().decode()}") from None

    def close(self):
        try:
            self._call("DELETE", f"/session/{self.session}")
        except (OSError, AssertionError):
            pass  # the program may have ended first
        self.driver.terminate()
        self.driver.wait(10)

    def read(self, script, *args):
        """Runs `script` (a function body: `return ...`) in the page with `args`; its JSON value."""
        return self._call("POST", f"/session/{self.session}/execute/sync", {"script": script, "args": list(args)})

    def switch(self, label):
        """Reads and drives the page of the window `label` ("main" or "quick-add") from now on."""
        def found():
            for handle in self._call("GET", f"/session/{self.session}/window/handles"):
                self._call("POST", f"/session/{self.session}/window", {"handle": handle})
                if self.read("return window.__PINLET_SHELL__ && window.__PINLET_SHELL__.label") == label:
                    return True
            return False
        wait_until(found, what=f"the page of the window {label}")
        self.label = label

    def window(self):
        if self.label == "main":
            return self.program.window
        return wait_until(lambda: next(iter(visible_windows(QUICK_ADD_TITLE)), None), what="the quick-add window")

    def rect(self, selector, text=None):
        """The box of the first visible element matching `selector` (and holding `text`), in the
        window's pixels, or None."""
        return self.read("""
            const [selector, text] = arguments;
            for (const element of document.querySelectorAll(selector)) {
              const box = element.getBoundingClientRect();
              if (box.width && box.height && (text === null || element.textContent.includes(text))) {
                return {x: box.x, y: box.y, width: box.width, height: box.height};
              }
            }
            return null;""", selector, text)

    def find(self, selector, text=None):
        """Waits for a visible element matching `selector` (and holding `text`); its box."""
        return wait_until(lambda: self.rect(selector, text), what=f"the element {selector} {text or ''}")

    def centre(self, selector, text=None):
        box = self.find(selector, text)
        return round(box["x"] + box["width"] / 2), round(box["y"] + box["height"] / 2)

    def hover(self, selector, text=None):
        """Rests the pointer on the middle of the element."""
        xdotool("mousemove", "--window", self.window(), *self.centre(selector, text))

    def click(self, selector, text=None, button=1):
        """Clicks the middle of the element as a person does, with the pointer."""
        xdotool("mousemove", "--window", self.window(), *self.centre(selector, text), "click", button)

    def drag(self, source, target):
        """Drags an element (a selector) onto another with the left button, at a hand's pace."""
        self.program.drag(self.centre(source), self.centre(target))

    def press(self, *keys):
        press(*keys)

    def focused(self):
        """The focused element: its tag, its label (aria-label, else its text) and its classes."""
        return self.read("""
            const element = document.activeElement;
            if (!element || element === document.body) return null;
            return {tag: element.tagName.toLowerCase(), classes: [...element.classList],
                    label: element.getAttribute('aria-label') || element.textContent.trim().slice(0, 40)};""")

    def focus_in(self, selector):
        return self.read("return !!(document.activeElement && document.activeElement.closest(arguments[0]))", selector)

    def wait_for_focus_in(self, selector):
        return wait_until(lambda: self.focus_in(selector), what=f"the focus inside {selector}")

    def style(self, selector, *properties):
        """The computed values of CSS properties of the first element matching `selector`."""
        return self.read("""
            const [selector, properties] = arguments;
            const style = getComputedStyle(document.querySelector(selector));
            return Object.fromEntries(properties.map((name) => [name, style.getPropertyValue(name)]));""",
                         selector, list(properties))


class EngineTest(DesktopTest):
    """A desktop test whose programs let the WebDriver in; `page(program)` opens a session."""

    def start(self, *args, env=None, **options):
        address = f"127.0.0.1:{free_port()}"
        program = super().start(*args, env={**(env or {}), "PINLET_TEST_AUTOMATION": address}, **options)
        program.automation_address = address
        return program

    def page(self, program):
        page = Page(program, program.automation_address)
        self.addCleanup(page.close)
        return page

