"""The Debian package, built by CPack from the existing build tree: its name, fields, files and Depends.

Leaves the package in QUORVANE_DEB_DIR for the window test of the unpacked program."""

import json
import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from install_test import SOURCE, repository_url
from installed_layout import EXECUTABLE, HELPER, VERSION, build_dir, deb_path, expected_files, run_postinst


def run(*argv: str) -> str:
    return subprocess.run(argv, check=True, capture_output=True, text=True).stdout


def depends_names(field: str) -> set[str]:
    """Package names of a Depends field, alternatives included, versions dropped."""
    return {re.sub(r"\s*\(.*\)", "", choice).strip() for item in field.split(",") for choice in item.split("|")}


def packages_shipping(sonames: list[str]) -> dict[str, str]:
    """soname -> the installed package that holds it in the amd64 library folders."""
    listing = subprocess.run(["dpkg", "-S", *(f"*/x86_64-linux-gnu/{name}" for name in sonames)],
                             capture_output=True, text=True).stdout
    found = {}
    for line in listing.splitlines():
        if line.startswith("diversion "):
            continue
        packages, path = line.split(": ", 1)
        name = Path(path).name
        if name in sonames:
            found.setdefault(name, packages.split(",")[0].split(":")[0].strip())
    return found


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        out = deb_path().parent
        shutil.rmtree(out, ignore_errors=True)
        out.mkdir(parents=True)
        run("cpack", "--config", str(build_dir() / "CPackConfig.cmake"), "-B", str(out))
        cls.deb = deb_path()
        cls.unpacked = Path(tempfile.mkdtemp(prefix="quorvane-deb-"))
        run("dpkg-deb", "-x", str(cls.deb), str(cls.unpacked))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.unpacked, ignore_errors=True)

    def field(self, name: str) -> str:
        return run("dpkg-deb", "-f", str(self.deb), name).strip()

    def test_named_after_package_version_and_architecture(self):
        self.assertEqual(sorted(p.name for p in self.deb.parent.glob("*.deb")), [f"quorvane_{VERSION}_amd64.deb"])
        self.assertEqual([self.field(f) for f in ("Package", "Version", "Architecture")],
                         ["quorvane", VERSION, "amd64"])
        self.assertTrue(self.field("Description").startswith("Pick a fast and trustworthy DNS server\n"))

    def test_installs_the_desktop_program_under_usr_and_nothing_else(self):
        listing = run("dpkg-deb", "-c", str(self.deb)).splitlines()
        files = {line.split()[-1].removeprefix("./") for line in listing if not line.startswith("d")}
        self.assertEqual(files, {f"usr/{f}" for f in expected_files()})
        for executable in (f"bin/{EXECUTABLE}", HELPER):
            self.assertIn("-rwxr-xr-x root/root", next(line for line in listing if line.endswith(f"/{executable}")))

    def test_lintian_finds_no_error_no_warning_and_no_hardening_gap(self):
        check = subprocess.run(["lintian", "--display-info", "--tag-display-limit", "0", str(self.deb)],
                               capture_output=True, text=True, timeout=600)
        tags = [line for line in check.stdout.splitlines() if re.match(r"^[EWI]: ", line)]
        # The helper makes no call whose buffer size the compiler knows, so _FORTIFY_SOURCE has nothing to
        # check in it (test_executables_are_hardened shows it compiled with it).
        unchecked_helper = f"I: quorvane: hardening-no-fortify-functions [usr/{HELPER}]"
        self.assertEqual([t for t in tags if t.startswith(("E:", "W:")) or "hardening-" in t and t != unchecked_helper],
                         [], check.stdout)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)

    def test_maintainer_and_homepage(self):
        self.assertRegex(self.field("Maintainer"), r"^[^<>]*\S <[^<>@\s]+@[^<>@\s]+>$")
        self.assertEqual(self.field("Homepage"), repository_url())
        self.assertIn("libcap2-bin", depends_names(self.field("Depends")))  # setcap for the postinst
        self.assertTrue(all(len(line) <= 80 for line in self.field("Description").splitlines()))

    def test_executables_are_hardened(self):
        # executable -> more marked branch targets than this (the C runtime's start-up code brings 2 of
        # its own; the helper is small), whether it makes calls that _FORTIFY_SOURCE checks
        for executable, branch_targets, checked_calls in ((f"bin/{EXECUTABLE}", 1000, True), (HELPER, 2, False)):
            with self.subTest(executable=executable):
                program = self.unpacked / "usr" / executable
                dynamic = run("readelf", "-d", "-W", str(program))
                self.assertRegex(dynamic, r"\(FLAGS\)\s+BIND_NOW")
                self.assertRegex(dynamic, r"\(FLAGS_1\)\s+Flags: NOW PIE")
                self.assertIn("GNU_RELRO", run("readelf", "-l", "-W", str(program)))
                symbols = run("readelf", "--dyn-syms", "-W", str(program))
                self.assertIn("__stack_chk_fail", symbols)
                if checked_calls:
                    self.assertRegex(symbols, r"__\w+_chk@")  # _FORTIFY_SOURCE's checked calls
                code = subprocess.run(["objdump", "-d", "--no-show-raw-insn", str(program)], check=True,
                                      capture_output=True, text=True).stdout
                self.assertGreater(code.count("endbr64"), branch_targets)  # CET: every one marked
        # Where no call can be checked, the flag shows only where the sources were compiled.
        commands = json.loads((build_dir() / "compile_commands.json").read_text())
        sources = [c for c in commands if c["file"].startswith(f"{SOURCE}/src/")]
        self.assertIn(f"{SOURCE}/src/icmp_helper/main.cpp", [c["file"] for c in sources])
        self.assertEqual([c["file"] for c in sources if "-D_FORTIFY_SOURCE=" not in c["command"]], [])

    def test_postinst_grants_the_helper_alone_cap_net_raw_or_says_why_not(self):
        helper = f"/usr/{HELPER}"
        # What dpkg-divert answers for the helper -> the file that gets the grant. Under a diversion the
        # package's file is the diverted one; the file at the usual path is someone else's.
        for truename, granted_file in (('echo "$2"', helper), (f'echo "{helper}.distrib"', f"{helper}.distrib")):
            with self.subTest(true_name=granted_file):
                granted = run_postinst(self.deb, setcap="exit 0", truename=truename)
                self.assertEqual((granted.returncode, granted.stderr), (0, ""))
                self.assertEqual(granted.diversions, f"--truename {helper}\n")
                self.assertEqual(granted.calls, f"cap_net_raw+p {granted_file}\n")
        refused = run_postinst(self.deb, setcap="exit 1")
        self.assertEqual(refused.returncode, 0)  # the package still installs; ping sockets may serve
        self.assertIn(f"could not grant CAP_NET_RAW to the probe helper {helper}", refused.stderr)
        self.assertIn("net.ipv4.ping_group_range", refused.stderr)
        missing = run_postinst(self.deb, setcap=None)
        self.assertEqual(missing.returncode, 0)
        self.assertIn(f"setcap (package libcap2-bin) is missing, so the probe helper {helper}", missing.stderr)

    def test_depends_names_the_package_of_every_linked_library(self):
        sonames = []
        for executable in (f"bin/{EXECUTABLE}", HELPER):
            program = self.unpacked / "usr" / executable
            self.assertNotIn(".debug_info", run("readelf", "-S", "-W", str(program)))  # packed stripped
            sonames += re.findall(r"\(NEEDED\)\s+Shared library: \[(.+)\]", run("readelf", "-d", str(program)))
        self.assertIn("libwebkit2gtk-4.1.so.0", sonames)
        sonames = sorted(set(sonames))
        shipping = packages_shipping(sonames)
        self.assertEqual(sorted(shipping), sonames, "a linked library no installed package holds")
        depends = self.field("Depends")
        self.assertEqual(sorted(set(shipping.values()) - depends_names(depends)), [], depends)
        self.assertRegex(depends, r"libc6 \(>= [0-9.]+\)")  # versions from the symbols the program uses


if __name__ == "__main__":
    unittest.main(verbosity=2)
