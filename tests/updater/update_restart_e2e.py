"""The update flow in the real window: install question, download, install, restart question, restart;
and an installed copy whose folder cannot be written, which ends the flow with an error to the page.
The update replaces the window's executable alone: the probe helper laid out beside it keeps its file and
its capability, so an ordinary user's probes still work afterwards.

Runs inside the harness's private network namespace. The update host of the build setting resolves to
127.0.0.1 there, where an HTTPS server of this test answers with a certificate that only this namespace
trusts (bound over the system's CA bundle); the package is signed with a key made here, handed to the
window's test build through QUORVANE_TEST_UPDATE_PUBLIC_KEY. The questions are answered with the
keyboard through xdotool, as a user would.
"""

import base64
import filecmp
import json
import os
import pwd
import re
import shutil
import subprocess
import unittest
import zipfile
from pathlib import Path
from urllib.parse import urlparse

import quorvane_e2e as e2e

HELPER = Path("libexec/quorvane/quorvane-icmp-helper")  # from the program's folder's parent
HELPER_CAPABILITY = "cap_net_raw+p"  # what the package's postinst grants it
INSTALL_TITLE = "A new version of Quorvane is available! "
RESTART_TITLE = "Ready to Restart"

RECORD_EVENTS = """
window.__updateStatuses = [];
window.__updateBytes = 0;
window.addEventListener("quorvane://update-status", (e) => window.__updateStatuses.push(e.detail));
window.addEventListener("quorvane://update-download-progress", (e) => { window.__updateBytes += e.detail.chunkLength; });
"""


def run(argv, **kwargs):
    return subprocess.run(argv, check=True, capture_output=True, text=True, **kwargs)


class UpdateRestart(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sandbox = e2e.Sandbox()
        cls.server = None
        cls.apps = []
        root = cls.sandbox.root
        endpoint = urlparse(os.environ["QUORVANE_UPDATE_ENDPOINT"])
        host, port = endpoint.hostname, endpoint.port or 443

        # The update host, and a certificate for it that only this namespace trusts.
        cert, key = root / "update-cert.pem", root / "update-key.pem"
        run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-days", "2", "-subj", f"/CN={host}", "-addext", f"subjectAltName=DNS:{host}",
             "-keyout", str(key), "-out", str(cert)])
        run(["mount", "--bind", str(cert), "/etc/ssl/certs/ca-certificates.crt"])
        hosts = root / "hosts-with-update-host"
        hosts.write_text(Path("/etc/hosts").read_text() + f"127.0.0.1\t{host}\n")
        run(["mount", "--bind", str(hosts), "/etc/hosts"])

        # A copy of the window's test build, since the update replaces the executable it runs from; and
        # one in a folder mounted read-only, as an installed copy under /usr/bin is for its user
        # (permission bits would not stop root).
        cls.built = e2e.automation_binary()
        program = root / "bin" / cls.built.name
        program.parent.mkdir()
        shutil.copy2(cls.built, program)
        cls.program = program
        # Laid out as the package lays them out: the granted probe helper, and the driver, whose probes
        # find the helper beside the program's folder as the window's do.
        cls.helper = root / HELPER
        cls.helper.parent.mkdir(parents=True)
        shutil.copy2(os.environ["QUORVANE_HELPER"], cls.helper)
        run(["setcap", HELPER_CAPABILITY, str(cls.helper)])
        cls.driver = program.parent / "quorvane-driver"
        shutil.copy2(os.environ["QUORVANE_DRIVER"], cls.driver)
        os.chmod(root, 0o755)  # for the ordinary user's probes
        Path("/proc/sys/net/ipv4/ping_group_range").write_text("1 0")  # this namespace's, as Debian's
        cls.installed = root / "usr-bin" / cls.built.name
        cls.installed.parent.mkdir()
        shutil.copy2(cls.built, cls.installed)
        run(["mount", "--bind", str(cls.installed.parent), str(cls.installed.parent)])
        run(["mount", "-o", "remount,bind,ro", str(cls.installed.parent)])

        # The new version: a program that only notes that it was started.
        cls.marker = root / "restarted"
        www = root / "www"
        www.mkdir()
        package = www / "quorvane.zip"
        with zipfile.ZipFile(package, "w") as archive:
            info = zipfile.ZipInfo(program.name)
            info.external_attr = 0o755 << 16
            archive.writestr(info, f"#!/bin/sh\necho restarted > '{cls.marker}'\n")
            # A helper of the new version too: the update installs the window's executable, nothing else.
            info = zipfile.ZipInfo(HELPER.name)
            info.external_attr = 0o755 << 16
            archive.writestr(info, "#!/bin/sh\n")
        cls.package_size = package.stat().st_size
        run(["minisign", "-G", "-W", "-p", str(root / "test.pub"), "-s", str(root / "test.key")])
        run(["minisign", "-S", "-W", "-s", str(root / "test.key"), "-m", str(package)])
        os.environ["QUORVANE_TEST_UPDATE_PUBLIC_KEY"] = base64.b64encode((root / "test.pub").read_bytes()).decode()
        origin = f"https://{host}" + (f":{port}" if port != 443 else "")
        (www / endpoint.path.lstrip("/")).write_text(json.dumps({
            "version": "1.2.4", "notes": "Signed by the test", "pub_date": "2026-12-15T19:30:00Z",
            "url": origin + "/quorvane.zip",
            "signature": base64.b64encode(Path(str(package) + ".minisig").read_bytes()).decode()}))

        cls.server = subprocess.Popen(
            ["python3", os.environ["QUORVANE_HTTPS_TEST_SERVER"], str(www), str(cert), str(key), str(port)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if not cls.server.stdout.readline().strip():
            raise RuntimeError("the update server did not start")

    @classmethod
    def tearDownClass(cls):
        try:
            for app in cls.apps:
                if not app.exit_file.exists():
                    app.request_close()
                app.quit_driver()
            if cls.server is not None:
                cls.server.stdin.close()
                cls.server.wait(timeout=10)
        finally:
            cls.sandbox.close()

    def answer(self, title, key):
        """Waits for the dialog with this title, focuses it and presses `key`."""
        pattern = "^" + re.escape(title) + "$"
        window = e2e.wait_until(lambda: self.sandbox.xdotool("search", "--name", pattern),
                                f"the question {title!r}")[0]
        self.sandbox.xdotool("windowfocus", "--sync", window)
        self.sandbox.xdotool("key", "--clearmodifiers", key)
        e2e.wait_until(lambda: not self.sandbox.xdotool("search", "--name", pattern),
                       f"the question {title!r} to close")

    def start(self, program):
        os.environ["QUORVANE_AUTOMATION_BIN"] = str(program)
        self.app = e2e.App(self.sandbox)
        self.apps.append(self.app)
        self.app.session.execute(RECORD_EVENTS)
        return self.app

    def statuses(self):
        return [s["status"] for s in self.app.session.execute("return window.__updateStatuses;")]

    def pings_as_user(self) -> dict:
        """id -> (ok, value) of one probe per family through the driver beside the program, as user nobody."""
        user = pwd.getpwnam("nobody")
        posted = "".join(json.dumps({"cmd": "pings", "callback": id, "error": id + 1, "address": address}) + "\n"
                         for id, address in ((1, "127.0.0.1"), (3, "::1")))
        probes = subprocess.run(["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--clear-groups",
                                 "--", str(self.driver)], input=posted, capture_output=True, text=True, timeout=60,
                                cwd=self.sandbox.root, env={"PATH": os.environ["PATH"], "HOME": str(self.sandbox.root)})
        self.assertEqual((probes.returncode, probes.stderr), (0, ""))
        return {reply["id"]: (reply["ok"], reply["value"]) for reply in map(json.loads, probes.stdout.splitlines())}

    def test_install_and_restart(self):
        helper_before = self.helper.stat()
        app = self.start(self.program)

        # No at start-up: nothing is fetched beyond the manifest, and the program goes on.
        self.answer(INSTALL_TITLE, "Escape")
        self.assertEqual(self.statuses(), [])
        self.assertEqual(app.session.title(), "Quorvane")

        # The page asks again; this time Yes.
        app.session.execute("window.dispatchEvent(new Event('quorvane://update'));")
        self.answer(INSTALL_TITLE, "alt+y")
        e2e.wait_until(lambda: "DONE" in self.statuses() or "ERROR" in self.statuses(), "the install")
        self.assertEqual(self.statuses(), ["PENDING", "DOWNLOADED", "DONE"],
                         app.session.execute("return window.__updateStatuses;"))
        self.assertEqual(app.session.execute("return window.__updateBytes;"), self.package_size)
        self.assertIn("echo restarted", self.program.read_text())
        self.assertEqual(self.program.stat().st_mode & 0o777, 0o755)

        # Yes to the restart: the new executable starts and the running program ends with 0.
        self.answer(RESTART_TITLE, "alt+y")
        code = e2e.wait_until(lambda: app.exit_file.exists() and app.exit_file.read_text().strip(),
                              "the program to end")
        self.assertEqual(code, "0", app.stderr())
        e2e.wait_until(self.marker.exists, "the new executable to run")

        # The helper is the file it was, with its capability; an ordinary user's probes still give figures.
        self.assertEqual((self.helper.stat().st_ino, self.helper.stat().st_mtime_ns),
                         (helper_before.st_ino, helper_before.st_mtime_ns))
        self.assertTrue(filecmp.cmp(self.helper, os.environ["QUORVANE_HELPER"], shallow=False))
        self.assertEqual(run(["getcap", str(self.helper)]).stdout, f"{self.helper} cap_net_raw=p\n")
        replies = self.pings_as_user()
        self.assertEqual(sorted(replies), [1, 3], replies)
        for ok, value in replies.values():
            self.assertTrue(ok, value)
            self.assertIsInstance(value, int)

    def test_installed_copy_that_cannot_be_replaced(self):
        app = self.start(self.installed)
        self.answer(INSTALL_TITLE, "alt+y")
        e2e.wait_until(lambda: "DONE" in self.statuses() or "ERROR" in self.statuses(), "the install")
        self.assertEqual(app.session.execute("return window.__updateStatuses;"), [
            {"status": "PENDING"}, {"status": "DOWNLOADED"},
            {"status": "ERROR",
             "error": "Unable to replace the running executable: Read-only file system (os error 30)"}])
        self.assertTrue(filecmp.cmp(self.installed, self.built, shallow=False))
        # The program goes on as before.
        self.assertEqual(app.session.title(), "Quorvane")
        self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    e2e.main()
