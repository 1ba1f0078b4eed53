""""pings" for an ordinary user on a stock Debian 12: no ping sockets (ping_group_range "1 0"), so the probe
takes a raw socket, which only the capability that the package's postinst grants makes possible.

The product has no command line, so the probes go through quorvane-driver (the same probe, routing and
start-up privilege step), given the postinst's file capability exactly as the package gives it to the
installed program, and run as user nobody (setpriv) inside this test's own network namespace.
"""

import json
import os
import pwd
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

import quorvane_e2e as e2e
from installed_layout import deb_path, postinst_capability

PROBES = {1: "127.0.0.1", 3: "::1"}
REFUSED = "io error: Operation not permitted (os error 1)"
HINT = "quorvane: this user may open neither ping sockets nor raw ICMP sockets"


class OrdinaryUser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        Path("/proc/sys/net/ipv4/ping_group_range").write_text("1 0")  # this namespace's, as Debian's
        cls.folder = Path(tempfile.mkdtemp(prefix="quorvane-capability-"))
        os.chmod(cls.folder, 0o755)
        cls.user = pwd.getpwnam("nobody")
        cls.capability = postinst_capability(deb_path())

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def driver(self, name: str, capability: str | None) -> Path:
        """A copy of the driver (linking would drop a capability of the build's own), with `capability`."""
        copy = self.folder / name
        shutil.copy2(os.environ["QUORVANE_DRIVER"], copy)
        if capability:
            subprocess.run(["setcap", capability, str(copy)], check=True)
        return copy

    def pings_as_user(self, driver: Path) -> tuple[dict, str]:
        posted = "".join(json.dumps({"cmd": "pings", "callback": id, "error": id + 1, "address": address}) + "\n"
                         for id, address in PROBES.items())
        run = subprocess.run(["setpriv", f"--reuid={self.user.pw_uid}", f"--regid={self.user.pw_gid}",
                              "--clear-groups", "--", str(driver)], input=posted, capture_output=True, text=True,
                             cwd=self.folder, timeout=60, env={"PATH": os.environ["PATH"], "HOME": str(self.folder)})
        self.assertEqual(run.returncode, 0, run.stderr)
        replies = {}
        for line in run.stdout.splitlines():
            reply = json.loads(line)
            replies[reply["id"]] = (reply["ok"], reply["value"])
        return replies, run.stderr

    def test_the_postinst_capability_gives_figures(self):
        self.assertEqual(self.capability, "cap_net_raw+p")
        # The postinst's form, and the one the effective bit adds (as a user may set it by hand).
        for capability in (self.capability, "cap_net_raw+ep"):
            with self.subTest(capability=capability):
                replies, stderr = self.pings_as_user(self.driver(capability.replace("+", "-"), capability))
                self.assertEqual(sorted(replies), [1, 3], replies)
                for id, address in PROBES.items():
                    ok, value = replies[id]
                    self.assertTrue(ok, f"{address}: {value}")
                    self.assertIsInstance(value, int)
                    self.assertGreaterEqual(value, 0)
                self.assertEqual(stderr, "")

    def test_without_it_the_probe_fails_with_the_system_text_and_one_hint(self):
        driver = self.driver("plain", None)
        replies, stderr = self.pings_as_user(driver)
        self.assertEqual(replies, {2: (False, REFUSED), 4: (False, REFUSED)})
        self.assertEqual(stderr.count(HINT), 1, stderr)
        self.assertIn(f"  sudo setcap cap_net_raw+p {driver}\n", stderr)
        self.assertIn('  sudo sysctl -w net.ipv4.ping_group_range="0 2147483647"\n', stderr)


if __name__ == "__main__":
    e2e.main()
