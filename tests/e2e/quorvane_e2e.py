"""End-to-end harness: the real Quorvane window under Xvfb, driven through WebKitWebDriver.

Everything runs inside a private network namespace with loopback only (the test re-executes itself under
`unshare --net --mount`), with test copies of /etc/resolv.conf and /etc/hosts bind-mounted and its own
HOME and XDG folders, so the program's update check, lookups and probes cannot leave the machine.

    import quorvane_e2e

    class MyPage(quorvane_e2e.AppTestCase):
        def test_something(self):
            self.assertEqual(self.app.session.title(), "Quorvane")

    if __name__ == "__main__":
        quorvane_e2e.main()

See README.md beside this file.
"""

from __future__ import annotations

import base64
import ctypes
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request
from pathlib import Path

NAMESPACE_MARK = "QUORVANE_E2E_IN_NAMESPACE"
# Seconds; bounds for waiting loops and WebDriver calls, not measurements. Generous, since CI runs every window
# test at once on a machine whose cores are all busy.
STARTUP_LIMIT = 120.0
REQUEST_LIMIT = 180.0


def _env_path(name: str) -> Path:
    value = os.environ.get(name)
    if not value:
        raise RuntimeError(f"{name} is not set (ctest sets it; see tests/e2e/README.md)")
    return Path(value).absolute()  # the driver starts the program from another folder


def automation_binary() -> Path:
    return _env_path("QUORVANE_AUTOMATION_BIN")


def product_binary() -> Path:
    return _env_path("QUORVANE_BIN")


def artifacts_folder() -> Path:
    folder = Path(os.environ.get("QUORVANE_TEST_ARTIFACTS", "test-artifacts"))
    folder.mkdir(parents=True, exist_ok=True)
    return folder


def wait_until(predicate, what: str, limit: float = STARTUP_LIMIT, step: float = 0.05):
    deadline = time.monotonic() + limit
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() > deadline:
            raise TimeoutError(f"gave up waiting for {what}")
        time.sleep(step)


# ---------------------------------------------------------------------------------------------------
# The namespace: loopback only, test copies of resolv.conf and hosts, one Xvfb with a compositor.


def enter_namespace() -> None:
    """Re-executes this process inside a fresh network and mount namespace (once)."""
    if os.environ.get(NAMESPACE_MARK) == "1":
        return
    os.environ[NAMESPACE_MARK] = "1"
    os.execvp("unshare", ["unshare", "--net", "--mount", sys.executable, *sys.argv])


class Sandbox:
    """Loopback, name-service files, its own HOME/XDG folders and its own X display.

    Must run inside the namespace (enter_namespace). One per test process."""

    def __init__(self) -> None:
        if os.environ.get(NAMESPACE_MARK) != "1":
            raise RuntimeError("Sandbox outside the private network namespace")
        self.root = Path(tempfile.mkdtemp(prefix="quorvane-e2e-"))
        self._processes: list[subprocess.Popen] = []
        self._mounts: list[str] = []
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        self._bind_copy("/etc/resolv.conf", "nameserver 127.0.0.1\n")
        self._bind_copy("/etc/hosts", "127.0.0.1\tlocalhost\n::1\tlocalhost\n")
        self.display = self._start_display()
        compositor = self._start(["xcompmgr"])  # gives the RGBA visual real transparency
        wait_until(lambda: compositor.poll() is not None or compositor_running(self.display), "the compositor")
        if compositor.poll() is not None:
            raise RuntimeError(f"xcompmgr ended with {compositor.returncode}")

    def _bind_copy(self, target: str, text: str) -> None:
        copy = self.root / Path(target).name
        copy.write_text(text)
        subprocess.run(["mount", "--bind", str(copy), target], check=True)
        self._mounts.append(target)

    def _start(self, argv, **kwargs) -> subprocess.Popen:
        process = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   env=kwargs.pop("env", self.environment()), **kwargs)
        self._processes.append(process)
        return process

    def _start_display(self) -> str:
        read_end, write_end = os.pipe()
        # -noreset: the server stays as it is when its last client goes (a short-lived probe among them).
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24",
                                 "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._processes.append(xvfb)
        os.close(write_end)
        with os.fdopen(read_end) as reader:
            number = reader.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not report a display")
        return f":{number}"

    def home(self, name: str = "home") -> Path:
        """A HOME folder; the same name gives the same folder (restarts keep their profile)."""
        home = self.root / name
        for sub in ("data", "cache", "config", "runtime"):
            (home / sub).mkdir(parents=True, exist_ok=True)
        os.chmod(home / "runtime", 0o700)
        return home

    def xdotool(self, *args: str) -> list[str]:
        """Runs xdotool on this display (real input through the X test extension); the words it printed."""
        return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=30, check=False,
                              env=self.environment()).stdout.split()

    def record_opened_links(self, name: str = "home") -> Path:
        """Makes a recorder the system's handler for http, https, mailto and tel links in the HOME `name`;
        returns the file to which it appends each address it is handed, one a line. Call it before the
        program starts."""
        home = self.home(name)
        record = home / "opened-links"
        handler = home / "record-link"
        handler.write_text(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"{record}\"\n")
        handler.chmod(0o755)
        schemes = [f"x-scheme-handler/{scheme}" for scheme in ("http", "https", "mailto", "tel")]
        applications = home / "data" / "applications"
        applications.mkdir(parents=True, exist_ok=True)
        (applications / "e2e-link-recorder.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Link recorder\nNoDisplay=true\n"
            f"Exec={handler} %u\nMimeType={';'.join(schemes)};\n")
        (home / "config" / "mimeapps.list").write_text(
            "[Default Applications]\n" + "".join(f"{s}=e2e-link-recorder.desktop\n" for s in schemes))
        return record

    def environment(self, home: Path | None = None, display: bool = True) -> dict:
        home = home or self.home()
        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "WAYLAND_", "DBUS_"))}
        env.update(HOME=str(home), XDG_DATA_HOME=str(home / "data"), XDG_CACHE_HOME=str(home / "cache"),
                   XDG_CONFIG_HOME=str(home / "config"), XDG_RUNTIME_DIR=str(home / "runtime"),
                   NO_AT_BRIDGE="1", GTK_A11Y="none")
        env.pop("DISPLAY", None)
        if display:
            env["DISPLAY"] = self.display
        return env

    def screenshot(self, name: str) -> Path:
        """The whole X screen as the compositor shows it (transparency included), once something is painted."""
        path = artifacts_folder() / name

        def painted() -> bool:
            subprocess.run(["import", "-display", self.display, "-window", "root", str(path)], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            colours = subprocess.run(["identify", "-format", "%k", str(path)], capture_output=True, text=True)
            return colours.stdout.strip() not in ("", "1")

        wait_until(painted, "the window to be painted", step=0.25)
        return path

    def close(self) -> None:
        for process in reversed(self._processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        for target in reversed(self._mounts):
            subprocess.run(["umount", target], check=False)
        shutil.rmtree(self.root, ignore_errors=True)


# ---------------------------------------------------------------------------------------------------
# A tiny W3C WebDriver client.


class WebDriverError(RuntimeError):
    pass


class Session:
    def __init__(self, base: str, session_id: str) -> None:
        self.base = base
        self.id = session_id

    def _call(self, method: str, path: str, body: dict | None = None):
        return _request(method, f"{self.base}/session/{self.id}{path}", body)

    def execute(self, script: str, *args):
        """Runs `script` as a function body in the page; returns its result."""
        return self._call("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script: str, *args):
        """Runs `script`; its last argument is the callback that ends it with a value."""
        return self._call("POST", "/execute/async", {"script": script, "args": list(args)})

    def title(self) -> str:
        return self._call("GET", "/title")

    def url(self) -> str:
        return self._call("GET", "/url")

    def navigate(self, url: str) -> None:
        self._call("POST", "/url", {"url": url})

    def refresh(self) -> None:
        self._call("POST", "/refresh", {})

    def window_rect(self) -> dict:
        return self._call("GET", "/window/rect")

    def close_window(self) -> None:
        try:
            self._call("DELETE", "/window")
        except (WebDriverError, OSError):
            pass  # the browser may be gone before it answers

    def find(self, css: str) -> str:
        element = self._call("POST", "/element", {"using": "css selector", "value": css})
        return next(iter(element.values()))

    def click(self, element: str) -> None:
        self._call("POST", f"/element/{element}/click", {})

    def text(self, element: str) -> str:
        return self._call("GET", f"/element/{element}/text")

    def screenshot(self, name: str) -> Path:
        """The page as WebDriver renders it."""
        path = artifacts_folder() / name
        path.write_bytes(base64.b64decode(self._call("GET", "/screenshot")))
        return path

    def set_timeouts(self, script_ms: int) -> None:
        self._call("POST", "/timeouts", {"script": script_ms})


# ---------------------------------------------------------------------------------------------------
# The close box: what a window manager sends when the user closes a window, through Xlib (ctypes).


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


# Xlib's default error handler ends the process. A window of the program may go away between being listed
# and being asked (one close takes the others with it), which is no error for the harness: ignore it.
_X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, event: 0)


def _xlib():
    x = ctypes.CDLL("libX11.so.6")
    x.XSetErrorHandler.restype = ctypes.c_void_p
    x.XSetErrorHandler.argtypes = [ctypes.c_void_p]
    x.XSetErrorHandler(ctypes.cast(_X_ERROR_HANDLER, ctypes.c_void_p))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                             ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                             ctypes.POINTER(ctypes.c_uint)]
    x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                     ctypes.c_long, ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                     ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                     ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
    x.XGetWMProtocols.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                  ctypes.POINTER(ctypes.c_int)]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.POINTER(_XEvent)]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x.XDefaultScreen.argtypes = [ctypes.c_void_p]
    x.XGetSelectionOwner.restype = ctypes.c_ulong
    x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    return x


def compositor_running(display_name: str) -> bool:
    """Whether a compositing manager has taken the screen (owns _NET_WM_CM_S<screen>)."""
    x = _xlib()
    display = x.XOpenDisplay(display_name.encode())
    if not display:
        return False
    try:
        selection = x.XInternAtom(display, f"_NET_WM_CM_S{x.XDefaultScreen(display)}".encode(), 0)
        return x.XGetSelectionOwner(display, selection) != 0
    finally:
        x.XCloseDisplay(display)


def _window_pid(x, display, window: int, pid_atom: int) -> int | None:
    actual_type, actual_format = ctypes.c_ulong(), ctypes.c_int()
    count, remaining, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
    if x.XGetWindowProperty(display, window, pid_atom, 0, 1, 0, 0, ctypes.byref(actual_type),
                            ctypes.byref(actual_format), ctypes.byref(count), ctypes.byref(remaining),
                            ctypes.byref(data)) != 0 or not data.value:
        return None
    pid = ctypes.cast(data, ctypes.POINTER(ctypes.c_long))[0] if count.value == 1 and actual_format.value == 32 \
        else None
    x.XFree(data)
    return pid


def _takes_delete(x, display, window: int, delete_atom: int) -> bool:
    protocols, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_int()
    if not x.XGetWMProtocols(display, window, ctypes.byref(protocols), ctypes.byref(count)):
        return False
    takes = delete_atom in protocols[:count.value]
    x.XFree(protocols)
    return takes


def close_box(display_name: str, pid: int, only: int | None = None) -> int:
    """Sends WM_DELETE_WINDOW to each top-level window of process `pid` (or to its window `only`), as a
    window manager does when the user clicks the close box; returns how many windows were asked."""
    x = _xlib()
    display = x.XOpenDisplay(display_name.encode())
    if not display:
        raise RuntimeError(f"cannot open display {display_name}")
    try:
        protocols = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
        delete = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        pid_atom = x.XInternAtom(display, b"_NET_WM_PID", 0)
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        x.XQueryTree(display, x.XDefaultRootWindow(display), ctypes.byref(root), ctypes.byref(parent),
                     ctypes.byref(children), ctypes.byref(count))
        windows = children[:count.value]
        if children:
            x.XFree(children)
        asked = 0
        for window in windows:
            if only is not None and window != only:
                continue
            if _window_pid(x, display, window, pid_atom) != pid or not _takes_delete(x, display, window, delete):
                continue
            event = _XEvent()
            event.xclient.type = 33  # ClientMessage
            event.xclient.window = window
            event.xclient.message_type = protocols
            event.xclient.format = 32
            event.xclient.data[0] = delete
            event.xclient.data[1] = 0  # CurrentTime
            x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
            asked += 1
        x.XFlush(display)
        return asked
    finally:
        x.XCloseDisplay(display)


def _request(method: str, url: str, body: dict | None = None, timeout: float = REQUEST_LIMIT):
    data = json.dumps(body).encode() if body is not None else None
    request = urllib.request.Request(url, data=data, method=method,
                                     headers={"Content-Type": "application/json; charset=utf-8"})
    try:
        with urllib.request.urlopen(request, timeout=timeout) as response:
            payload = json.loads(response.read() or b"{}")
    except urllib.error.HTTPError as error:
        payload = json.loads(error.read() or b"{}")
        value = payload.get("value", {})
        raise WebDriverError(f"{method} {url}: {value.get('error')}: {value.get('message')}") from None
    return payload.get("value")


def _free_port() -> int:
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


# Notices close by themselves after a few seconds, so a poll may miss one. This records each notice as it
# comes up: its text, and the texts on screen at that moment (top to bottom). Installed once per document,
# as early as the harness can (when the page has loaded); notices already up then are taken in screen order.
_RECORD_NOTICES = """
if (!window.__e2eNotices) {
  const notices = (window.__e2eNotices = []);
  const toasts = () => [...document.querySelectorAll('.Toastify__toast')];
  const text = (toast) => toast.textContent.trim();
  const seen = new WeakSet();
  const live = new Map();  // notice element -> its record, while it is up
  const note = (added) => {
    if (added.length) {
      const screen = toasts().map(text);
      for (const toast of added) {
        if (seen.has(toast)) continue;
        const notice = { text: text(toast), screen };
        seen.add(toast);
        live.set(toast, notice);
        notices.push(notice);
      }
    }
    for (const [toast, notice] of live) {
      if (toast.isConnected) notice.text = text(toast);  // a text filled in after the notice came up
      else live.delete(toast);
    }
  };
  note(toasts());
  new MutationObserver((changes) => note(changes.flatMap((change) => [...change.addedNodes])
      .filter((node) => node.nodeType === Node.ELEMENT_NODE)
      .flatMap((node) => [...(node.matches('.Toastify__toast') ? [node] : []),
                          ...node.querySelectorAll('.Toastify__toast')])))
    .observe(document.documentElement, { childList: true, subtree: true, characterData: true });
}
"""


def recorded_notices(session: "Session", since: int = 0) -> list[str]:
    """The texts of the notices the page has shown since it loaded, in the order they came up; `since`
    skips that many (a count taken before an action)."""
    return session.execute("return (window.__e2eNotices || []).slice(arguments[0]).map((n) => n.text);", since)


def recorded_notice_screens(session: "Session") -> list[list[str]]:
    """For each recorded notice, the notices on screen when it came up, top to bottom."""
    return session.execute("return (window.__e2eNotices || []).map((n) => n.screen);")


def wait_for_notice(session: "Session", part: str, since: int = 0, limit: float = STARTUP_LIMIT) -> str:
    """Until a notice whose text contains `part` has come up (after the first `since`); returns its text."""
    return wait_until(lambda: next((t for t in recorded_notices(session, since) if part in t), None),
                      f"a notice with {part!r}", limit=limit)


# The page half of one bridge call, done by the test itself so it does not depend on the front end.
_INVOKE = """
const [cmd, args, done] = arguments;
const [callback, error] = window.crypto.getRandomValues(new Uint32Array(2));
window[`_${callback}`] = (value) => done({ ok: true, value });
window[`_${error}`] = (value) => done({ ok: false, value });
window.__quorvanePost({ cmd, callback, error, ...args });
"""


class App:
    """One run of the automation build, started by WebKitWebDriver, with a session on its window.

    `data` is the working directory (relative list paths are taken against it). The program's exit
    code is recorded by a small launcher, so tests can assert how it ended."""

    def __init__(self, sandbox: Sandbox, data: Path | None = None, home: str = "home") -> None:
        self.sandbox = sandbox
        self.data = data or sandbox.root / "data"
        self.data.mkdir(parents=True, exist_ok=True)
        self.home = sandbox.home(home)
        work = Path(tempfile.mkdtemp(dir=sandbox.root, prefix="app-"))
        self.exit_file = work / "exit-code"
        self.stderr_file = work / "stderr"
        self.pid_file = work / "pid"
        launcher = work / "launch"
        launcher.write_text("#!/bin/sh\n"
                            f"\"{automation_binary()}\" \"$@\" 2>>\"{self.stderr_file}\" &\n"
                            f"echo $! > \"{self.pid_file}\"\n"
                            "wait $!\n"
                            f"echo $? > \"{self.exit_file}.tmp\" && mv \"{self.exit_file}.tmp\" \"{self.exit_file}\"\n")
        launcher.chmod(0o755)
        port = _free_port()
        self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={port}"], cwd=self.data,
                                       env=sandbox.environment(self.home),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        base = f"http://127.0.0.1:{port}"
        try:
            wait_until(lambda: self._driver_ready(base), "WebKitWebDriver")
            created = _request("POST", f"{base}/session", {"capabilities": {"alwaysMatch": {
                "webkitgtk:browserOptions": {"binary": str(launcher), "args": []}}}})
            self.session = Session(base, created["sessionId"])
            self.session.set_timeouts(int(REQUEST_LIMIT * 1000) - 10000)  # the script's own end before the request's
            self.wait_for_page()
        except BaseException:
            self._end_program()  # a start that failed leaves neither the program nor the driver behind
            self.quit_driver()
            raise

    def _end_program(self) -> None:
        if self.exit_file.exists() or not self.pid_file.exists():
            return
        try:
            os.kill(int(self.pid_file.read_text().strip()), signal.SIGTERM)
        except (ValueError, ProcessLookupError):
            pass

    @staticmethod
    def _driver_ready(base: str) -> bool:
        try:
            return bool(_request("GET", f"{base}/status", timeout=2).get("ready"))
        except (OSError, WebDriverError, ValueError):
            return False

    def wait_for_page(self) -> None:
        """Until the document has loaded and the shell's bridge function exists; from then on the page's
        notices are recorded (see recorded_notices)."""
        wait_until(lambda: self.session.execute(
            "if (document.readyState !== 'complete' || typeof window.__quorvanePost !== 'function') return false;"
            + _RECORD_NOTICES + "return true;"), "the page to load")

    def invoke(self, cmd: str, args: dict | None = None) -> tuple[bool, object]:
        """Posts one request through the real bridge; returns (ok, value) of its reply."""
        reply = self.session.execute_async(_INVOKE, cmd, args or {})
        return reply["ok"], reply["value"]

    def post_text(self, text: str) -> None:
        """Posts a raw text to the shell, as the bridge script would."""
        self.session.execute("window.webkit.messageHandlers.quorvane.postMessage(arguments[0]);", text)

    def request_close(self) -> None:
        """Clicks the window's close box (the page itself may not close the window)."""
        pid = int(wait_until(lambda: self.pid_file.exists() and self.pid_file.read_text().strip(),
                             "the program's process id"))
        close_box(self.sandbox.display, pid)

    def close(self) -> int:
        """Closes the window as the user would and returns the program's exit code."""
        self.request_close()
        code = int(wait_until(lambda: self.exit_file.exists() and self.exit_file.read_text().strip(),
                              "the program to end"))
        self.quit_driver()
        return code

    def stderr(self) -> str:
        return self.stderr_file.read_text() if self.stderr_file.exists() else ""

    def quit_driver(self) -> None:
        if self.driver.poll() is None:
            self.driver.send_signal(signal.SIGTERM)
            try:
                self.driver.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.driver.kill()
                self.driver.wait()


class AppTestCase(unittest.TestCase):
    """One sandbox for the test class and one running window (self.app) shared by its tests.

    Override `prepare_data(folder)` to put list files into the program's working directory."""

    sandbox: Sandbox
    app: App

    @classmethod
    def prepare_data(cls, folder: Path) -> None:
        pass

    @classmethod
    def setUpClass(cls) -> None:
        cls.sandbox = Sandbox()
        try:
            data = cls.sandbox.root / "data"
            data.mkdir()
            cls.prepare_data(data)
            cls.app = App(cls.sandbox, data)
        except BaseException:
            cls.sandbox.close()  # tearDownClass does not run after a failed setUpClass
            raise

    @classmethod
    def tearDownClass(cls) -> None:
        try:
            if cls.app.exit_file.exists() is False:
                cls.app.request_close()
            cls.app.quit_driver()
        finally:
            cls.sandbox.close()


def main() -> None:
    """Entry point of a test file: enters the namespace, then runs the file's unittest cases."""
    enter_namespace()
    unittest.main(module="__main__", verbosity=2)
