"""Peers and page helpers for the page tests: a slow ICMP echo responder and DNS servers on the
namespace's loopback, plus the few WebDriver calls the harness does not wrap.

Only for use inside the private network namespace that quorvane_e2e sets up."""

from __future__ import annotations

import os
import socket
import subprocess
import sys
import threading
from pathlib import Path

import quorvane_e2e

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "ping"))
import wire_capture  # noqa: E402  (the packet capture shared with the probe's accuracy tests)


def _require_namespace() -> None:
    if os.environ.get(quorvane_e2e.NAMESPACE_MARK) != "1":
        raise RuntimeError("page peers outside the private network namespace")


class SlowEchoResponder:
    """Answers IPv4 echo requests to chosen loopback addresses after a fixed delay, in place of the
    kernel (whose own answers are switched off in the namespace), so probes measure known latencies.
    Addresses not in `delays` get no answer at all, so probing them runs into the time-out.

    It watches loopback through a packet socket with the kernel's timestamps, so `round_trips_ms` gives
    each round trip as it crossed the wire, whatever the lateness of the responder's own timers; also to
    the addresses in `watched`, which the kernel answers."""

    def __init__(self, delays: dict[str, float], watched: tuple[str, ...] = ()) -> None:
        _require_namespace()
        Path("/proc/sys/net/ipv4/icmp_echo_ignore_all").write_text("1")
        self._delays = delays
        self._capture = wire_capture.open_capture("lo")
        self._capture.settimeout(0.2)
        self._log = wire_capture.CrossingLog({*delays, *watched})
        self._round_trips: dict[str, list[float]] = {}
        self._lock = threading.Lock()
        self._senders = {}
        for address in delays:
            sender = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
            sender.bind((address, 0))  # the reply's source: the probed address
            self._senders[address] = sender
        self._stopped = threading.Event()
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def round_trips_ms(self, address: str) -> list[float]:
        """The round trips to `address` answered so far, in the order of their requests."""
        with self._lock:
            return list(self._round_trips.get(address, []))

    def _serve(self) -> None:
        while not self._stopped.is_set():
            try:
                received = wire_capture.receive_stamped(self._capture)
            except socket.timeout:
                continue
            if received is None:
                continue
            echo, instant, packet_type = received
            if self._log.note(echo, instant, packet_type) and echo.destination in self._delays:
                timer = threading.Timer(self._delays[echo.destination], self._send,
                                        (echo.destination, echo.source, wire_capture.reply_message(echo)))
                timer.daemon = True
                timer.start()
            with self._lock:
                for record in self._log.take_answered():
                    self._round_trips.setdefault(record["host"], []).append((record["replied"] - record["sent"]) / 1e6)

    def _send(self, target: str, destination: str, reply: bytes) -> None:
        if not self._stopped.is_set():
            self._senders[target].sendto(reply, (destination, 0))

    def close(self) -> None:
        self._stopped.set()
        self._thread.join()
        for sock in (self._capture, *self._senders.values()):
            sock.close()
        Path("/proc/sys/net/ipv4/icmp_echo_ignore_all").write_text("0")


class DnsServer:
    """dnsmasq on the given loopback addresses, answering only the given names (nothing upstream)."""

    def __init__(self, folder: Path, name: str, listen: list[str], answers: dict[str, list[str]]) -> None:
        _require_namespace()
        for address in listen:
            family = ["-6"] if ":" in address else []
            prefix = "128" if ":" in address else "32"
            subprocess.run(["ip", *family, "addr", "add", f"{address}/{prefix}", "dev", "lo", *(["nodad"] if family else [])],
                           check=True, stderr=subprocess.DEVNULL)
        config = folder / f"{name}.conf"
        lines = ["no-resolv", "no-hosts", "bind-interfaces", "port=53", "user=root", "log-queries"]
        lines += [f"listen-address={address}" for address in listen]
        lines += [f"address=/{domain}/{address}" for domain, addresses in answers.items() for address in addresses]
        config.write_text("\n".join(lines) + "\n")
        self.log = folder / f"{name}.log"
        self._process = subprocess.Popen(["dnsmasq", "--keep-in-foreground", f"--conf-file={config}",
                                          f"--log-facility={self.log}", f"--pid-file={folder / name}.pid"],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        quorvane_e2e.wait_until(lambda: self.log.exists() and "started" in self.log.read_text(), f"dnsmasq {name}")

    def close(self) -> None:
        self._process.terminate()
        self._process.wait(timeout=10)


def bind_file(folder: Path, target: str, text: str) -> None:
    """Puts a test copy of a system file in place for this namespace."""
    copy = folder / (Path(target).name + ".page-test")
    copy.write_text(text)
    subprocess.run(["mount", "--bind", str(copy), target], check=True)


# ---------------------------------------------------------------------------------------------------
# Page helpers: the page's state is read by script; clicks and keys go through WebDriver.

def wait_for(session: quorvane_e2e.Session, script: str, what: str, *args,
             limit: float = quorvane_e2e.STARTUP_LIMIT):
    """Waits until `script` (a function body) returns a truthy value, and returns that value."""
    return quorvane_e2e.wait_until(lambda: session.execute(script, *args), what, limit=limit)


def table_rows(session: quorvane_e2e.Session, css: str) -> list[list[str]]:
    return session.execute(
        "return [...document.querySelectorAll(arguments[0])]"
        ".map((tr) => [...tr.querySelectorAll('th,td')].map((cell) => cell.textContent.trim()));", css)


def send_keys(session: quorvane_e2e.Session, element: str, text: str) -> None:
    session._call("POST", f"/element/{element}/value", {"text": text})


ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf"  # W3C WebDriver's web element identifier


def context_click(session: quorvane_e2e.Session, element: str) -> None:
    """A real right-click in the middle of the element."""
    origin = {ELEMENT_KEY: element}
    session._call("POST", "/actions", {"actions": [{"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                                                    "actions": [{"type": "pointerMove", "origin": origin, "x": 0, "y": 0},
                                                                {"type": "pointerDown", "button": 2},
                                                                {"type": "pointerUp", "button": 2}]}]})
    session._call("DELETE", "/actions")


def click_css(session: quorvane_e2e.Session, css: str) -> None:
    session.click(session.find(css))


# Records the value of an expression each time it changes, so a test sees every state the page went
# through, however late it looks.
_RECORD_CHANGES = """
const [name, expression, roots] = arguments;
const changes = (window.__e2eChanges ??= {});
const values = (changes[name] = []);
const read = new Function(`return (${expression});`);
const note = () => {
  const value = read();
  if (!values.length || JSON.stringify(values.at(-1)) !== JSON.stringify(value)) values.push(value);
};
note();
const observer = new MutationObserver(note);
for (const root of roots ? document.querySelectorAll(roots) : [document.documentElement]) {
  observer.observe(root, { childList: true, subtree: true, characterData: true, attributes: true });
}
"""


def record_changes(session: quorvane_e2e.Session, name: str, expression: str, roots: str | None = None) -> None:
    """From now on keeps each new value of the script expression `expression` under `name`, starting with
    the present one (see recorded_changes). `roots` (CSS) narrows the elements whose changes are looked at;
    the whole document by default."""
    session.execute(_RECORD_CHANGES, name, expression, roots)


def recorded_changes(session: quorvane_e2e.Session, name: str) -> list:
    return session.execute("return window.__e2eChanges[arguments[0]];", name)


def notices(session: quorvane_e2e.Session) -> list[str]:
    return session.execute("return [...document.querySelectorAll('.Toastify__toast')].map((t) => t.textContent.trim());")


def go_to(session: quorvane_e2e.Session, label: str) -> None:
    """Chooses a side-menu entry by its label, as the user would."""
    element = session._call("POST", "/element", {"using": "xpath",
                                                 "value": f"//*[contains(@class,'n-menu-item-content')][.//text()='{label}']"})
    session.click(next(iter(element.values())))
