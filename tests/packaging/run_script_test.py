"""scripts/run as an ordinary user on a stock Debian 12 (ping_group_range "1 0"): after the build it grants the
probe helper CAP_NET_RAW through sudo, or prints the exact command, and starts the program all the same. It
grants only a regular file of the user's own.

The real scripts run from a copy of the repository's scripts/ as user nobody (setpriv) inside this test's own
network namespace; cmake and sudo are stand-ins on PATH, and the "program" is a stand-in that reports where it
started, so nothing is built and the real program never starts.
"""

import os
import pwd
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

import quorvane_e2e as e2e

SOURCE = Path(os.environ["QUORVANE_SOURCE_DIR"])
NO_PING_SOCKETS = "1 0"  # Debian's default
EVERY_GROUP = "0 2147483647"
HINT = "scripts/run: this user may not open ping sockets"


class RunScriptAsUser(unittest.TestCase):
    def setUp(self):
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        self.root = Path(tempfile.mkdtemp(prefix="quorvane-run-"))
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        repo = self.root / "repo"
        (repo / "data").mkdir(parents=True)
        (repo / "build" / "src").mkdir(parents=True)
        shutil.copytree(SOURCE / "scripts", repo / "scripts")
        self.script = repo / "scripts" / "run"
        self.program = repo / "build" / "src" / "quorvane"
        self.program.write_text('#!/bin/sh\necho "started in $(pwd)"\n')
        self.program.chmod(0o755)
        self.helper = repo / "build" / "libexec" / "quorvane" / "quorvane-icmp-helper"
        self.helper.parent.mkdir(parents=True)
        self.helper.write_text("#!/bin/sh\n")
        self.tools = self.root / "bin"
        self.tools.mkdir()
        self.tool("cmake", "exit 0")
        self.sudo_calls = self.root / "sudo-calls"
        subprocess.run(["chmod", "-R", "a+rX", str(self.root)], check=True)
        self.root.chmod(0o777)  # the stand-in sudo records its calls here
        self.user = pwd.getpwnam("nobody")
        os.chown(self.helper, self.user.pw_uid, self.user.pw_gid)  # the user's own build

    def tool(self, name: str, body: str) -> None:
        path = self.tools / name
        path.write_text(f"#!/bin/sh\n{body}\n")
        path.chmod(0o755)

    def run_as_user(self, ping_group_range: str, sudo_exit: int) -> subprocess.CompletedProcess:
        Path("/proc/sys/net/ipv4/ping_group_range").write_text(ping_group_range)
        self.tool("sudo", f'printf "%s\\n" "$*" >> {self.sudo_calls}\nexit {sudo_exit}')
        return subprocess.run(
            ["setpriv", f"--reuid={self.user.pw_uid}", f"--regid={self.user.pw_gid}", "--clear-groups", "--",
             "bash", str(self.script)],
            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120,
            env={"PATH": f"{self.tools}:/usr/sbin:/usr/bin:/sbin:/bin", "HOME": str(self.root)})

    def sudo_was_asked(self) -> list[str]:
        return self.sudo_calls.read_text().splitlines() if self.sudo_calls.exists() else []

    def started_in_data(self, run: subprocess.CompletedProcess) -> None:
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout, f"started in {self.program.parents[2] / 'data'}\n")

    def test_grant_after_the_build(self):
        grant = f"-n setcap cap_net_raw+p {self.helper}"  # no terminal: sudo must not wait for a password
        cases = [
            # ping_group_range, sudo's exit code, sudo calls, hint expected
            ("ping sockets allowed", EVERY_GROUP, 0, [], False),
            ("sudo grants", NO_PING_SOCKETS, 0, [grant], False),
            ("sudo refuses", NO_PING_SOCKETS, 1, [grant], True),
        ]
        for name, group_range, sudo_exit, calls, hint in cases:
            with self.subTest(name):
                self.sudo_calls.unlink(missing_ok=True)
                run = self.run_as_user(group_range, sudo_exit)
                self.started_in_data(run)
                self.assertEqual(self.sudo_was_asked(), calls)
                self.assertEqual(HINT in run.stderr, hint, run.stderr)
                if hint:
                    self.assertIn(f"  sudo setcap cap_net_raw+p {self.helper}\n", run.stderr)

    def test_a_helper_that_holds_the_capability_asks_nothing(self):
        subprocess.run(["setcap", "cap_net_raw+p", str(self.helper)], check=True)
        run = self.run_as_user(NO_PING_SOCKETS, 1)
        self.started_in_data(run)
        self.assertEqual(self.sudo_was_asked(), [])
        self.assertNotIn(HINT, run.stderr)

    def test_only_a_regular_file_of_the_users_own_is_granted(self):
        def symlink_to_python():
            self.helper.symlink_to("/usr/bin/python3")

        def folder():
            self.helper.mkdir()

        def file_of_root():
            self.helper.write_text("#!/bin/sh\n")

        # what takes the helper's place -> why it is refused
        cases = [(symlink_to_python, "it is a symbolic link"), (folder, "it is not a regular file"),
                 (file_of_root, "it is not owned by nobody")]
        for replace, why in cases:
            with self.subTest(why):
                self.sudo_calls.unlink(missing_ok=True)
                shutil.rmtree(self.helper, ignore_errors=True)
                self.helper.unlink(missing_ok=True)
                replace()
                run = self.run_as_user(NO_PING_SOCKETS, 0)
                self.started_in_data(run)  # the probes then fail, the rest of the program works
                self.assertEqual(self.sudo_was_asked(), [])
                self.assertIn(f"scripts/run: {self.helper} is not granted CAP_NET_RAW: {why}.", run.stderr)
                self.assertNotIn(HINT, run.stderr)


if __name__ == "__main__":
    e2e.main()
