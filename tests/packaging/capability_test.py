""""pings" for an ordinary user on a stock Debian 12: no ping sockets (ping_group_range "1 0"), so the probe
takes a raw socket, which only the probe helper opens, with the capability that the package's postinst
grants it.

The product has no command line, so the probes go through quorvane-driver (the same probe, routing and
helper), copied with the build's helper into a tree laid out as the package's (X/bin/quorvane-driver finds
X/libexec/quorvane/quorvane-icmp-helper), the package's postinst run on that tree, and run as user nobody
(setpriv) inside this test's own network namespace.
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
from installed_layout import HELPER, deb_path, grant_as_postinst, postinst_capability
from processes import CAP_NET_RAW, descendants, executable, read_lines, threads_holding

PROBES = {1: "127.0.0.1", 3: "::1"}
REFUSED = "io error: Operation not permitted (os error 1)"
HINT = "quorvane: this user may open neither ping sockets nor raw ICMP sockets"
REPLY_LIMIT = 60.0  # seconds; a bound for the replies, not a measurement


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

    def layout(self, name: str, grant: str | None, helper: bool = True) -> tuple[Path, Path]:
        """Copies of the driver and the helper (linking would drop a capability of the build's own) below
        folder/name as the package lays them out below /usr; the helper granted by the package's postinst
        ("postinst"), by setcap with `grant`, or not at all. Returns (driver, helper)."""
        prefix = self.folder / name
        driver = prefix / "bin" / "quorvane-driver"
        driver.parent.mkdir(parents=True)
        shutil.copy2(os.environ["QUORVANE_DRIVER"], driver)
        copy = prefix / HELPER
        if helper:
            copy.parent.mkdir(parents=True)
            shutil.copy2(os.environ["QUORVANE_HELPER"], copy)
        if grant == "postinst":
            grant_as_postinst(deb_path(), prefix)
        elif grant:
            subprocess.run(["setcap", grant, str(copy)], check=True)
        return driver, copy

    def pings_as_user(self, driver: Path, while_running=lambda pid: None) -> tuple[dict, str]:
        """Both probes through the driver as the user; `while_running` is called with the driver's process
        id once every reply has come, before its input is closed."""
        run = subprocess.Popen(["setpriv", f"--reuid={self.user.pw_uid}", f"--regid={self.user.pw_gid}",
                                "--clear-groups", "--", str(driver)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, cwd=self.folder,
                               env={"PATH": os.environ["PATH"], "HOME": str(self.folder)})
        run.stdin.write("".join(json.dumps({"cmd": "pings", "callback": id, "error": id + 1, "address": address})
                                + "\n" for id, address in PROBES.items()).encode())
        run.stdin.flush()
        replies = {}
        for line in read_lines(run, len(PROBES), REPLY_LIMIT):
            reply = json.loads(line)
            replies[reply["id"]] = (reply["ok"], reply["value"])
        while_running(run.pid)
        _, stderr = run.communicate(timeout=REPLY_LIMIT)
        self.assertEqual(run.returncode, 0, stderr)
        return replies, stderr.decode()

    def assert_helper_dropped_it(self, driver: int, helper: Path) -> None:
        helpers = [pid for pid in descendants(driver) if executable(pid) == helper]
        self.assertEqual(len(helpers), 1, descendants(driver))
        self.assertEqual(threads_holding(helpers[0], 1 << CAP_NET_RAW), {})

    def test_the_postinst_grant_gives_figures_and_only_the_helper_holds_it(self):
        self.assertEqual(self.capability, "cap_net_raw+p")
        # The postinst's grant, and the form the effective bit adds (as a user may set it by hand), with
        # what getcap shows for the helper.
        for grant, shown in (("postinst", "cap_net_raw=p"), ("cap_net_raw+ep", "cap_net_raw=ep")):
            with self.subTest(grant=grant):
                driver, helper = self.layout(grant.replace("+", "-"), grant)
                granted = subprocess.run(["getcap", str(driver), str(helper)], check=True, capture_output=True,
                                         text=True).stdout
                self.assertEqual(granted, f"{helper} {shown}\n")  # the driver carries none

                def while_running(pid: int) -> None:
                    self.assertEqual(threads_holding(pid), {})  # the driver
                    self.assert_helper_dropped_it(pid, helper)

                replies, stderr = self.pings_as_user(driver, while_running)
                self.assertEqual(sorted(replies), [1, 3], replies)
                for id, address in PROBES.items():
                    ok, value = replies[id]
                    self.assertTrue(ok, f"{address}: {value}")
                    self.assertIsInstance(value, int)
                    self.assertGreaterEqual(value, 0)
                self.assertEqual(stderr, "")

    def test_without_it_the_probe_fails_with_the_system_text_and_one_hint_naming_the_helper(self):
        # (case, whether a helper is there, the probes' error): the system's text for the raw socket the
        # helper could not open, or for the helper that could not be started
        cases = (("a helper without the capability", True, REFUSED),
                 ("no helper", False, "io error: No such file or directory (os error 2)"))
        for name, present, error in cases:
            with self.subTest(name):
                driver, helper = self.layout(name.replace(" ", "-"), None, helper=present)
                replies, stderr = self.pings_as_user(driver)
                self.assertEqual(replies, {2: (False, error), 4: (False, error)})
                self.assertEqual(stderr.count(HINT), 1, stderr)
                self.assertIn(f"Grant its probe helper the capability once:\n  sudo setcap cap_net_raw+p {helper}\n",
                              stderr)
                self.assertIn('  sudo sysctl -w net.ipv4.ping_group_range="0 2147483647"\n', stderr)


if __name__ == "__main__":
    e2e.main()
