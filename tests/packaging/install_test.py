"""`cmake --install` into a temporary DESTDIR: the files of a desktop program, and nothing else."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

from installed_layout import (EXECUTABLE, ICON_SIZES, IDENTIFIER, VERSION, build_dir, desktop_entry,
                              expected_files, files_below, png_size)

# The bundle identifier has two parts; AppStream asks for three and says so as a warning. The
# identifier also names the web view's data folder, so it stays as it is.
APPSTREAM_OVERRIDE = "--override=cid-desktopapp-is-not-rdns=info"
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"


def has_cjk(text: str) -> bool:
    return re.search(r"[\u4e00-\u9fff]", text) is not None


class InstalledTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.destdir = Path(tempfile.mkdtemp(prefix="quorvane-install-"))
        subprocess.run(["cmake", "--install", str(build_dir()), "--prefix", "/usr"], check=True,
                       capture_output=True, env={**os.environ, "DESTDIR": str(cls.destdir)})
        cls.prefix = cls.destdir / "usr"

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.destdir, ignore_errors=True)

    def test_only_the_program_and_its_desktop_files_are_installed(self):
        self.assertEqual(files_below(self.destdir), {f"usr/{f}" for f in expected_files()})
        self.assertTrue(os.access(self.prefix / "bin" / EXECUTABLE, os.X_OK))

    def test_each_icon_has_the_size_of_its_theme_folder(self):
        for folder, edge in ICON_SIZES.items():
            with self.subTest(folder=folder):
                self.assertEqual(png_size(self.prefix / f"share/icons/hicolor/{folder}/apps/{IDENTIFIER}.png"),
                                 (edge, edge))
        svg = ElementTree.parse(self.prefix / f"share/icons/hicolor/scalable/apps/{IDENTIFIER}.svg").getroot()
        self.assertEqual(svg.tag, "{http://www.w3.org/2000/svg}svg")

    def test_desktop_entry_is_valid_and_names_the_program_icon_and_window_class(self):
        path = self.prefix / f"share/applications/{IDENTIFIER}.desktop"
        check = subprocess.run(["desktop-file-validate", str(path)], capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        self.assertNotRegex(check.stdout, r"(error|warning):")
        entry = desktop_entry(self.prefix)
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Name"], "Quorvane")
        self.assertFalse(has_cjk(entry["Comment"]))
        self.assertIn("DNS", entry["Comment"])
        self.assertTrue(has_cjk(entry["Comment[zh_CN]"]))
        self.assertEqual(entry["Exec"], EXECUTABLE)  # found on PATH: bin/ of the prefix
        self.assertEqual(entry["Icon"], IDENTIFIER)   # the hicolor icons' name
        self.assertEqual(entry["StartupWMClass"], IDENTIFIER)  # what the window reports (packaged e2e)
        self.assertIn("Network", entry["Categories"].split(";"))

    def test_appstream_metadata_is_valid_and_describes_this_release(self):
        path = self.prefix / f"share/metainfo/{IDENTIFIER}.metainfo.xml"
        for argv in (["validate", "--no-net", "--explain", str(path)],
                     ["validate-tree", "--no-net", "--explain", str(self.destdir)]):  # also finds the entry
            with self.subTest(command=argv[0]):
                check = subprocess.run(["appstreamcli", *argv, APPSTREAM_OVERRIDE], capture_output=True, text=True)
                self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
                self.assertNotRegex(check.stdout, r"(?m)^\s*[EW]:")
        component = ElementTree.parse(path).getroot()
        self.assertEqual(component.get("type"), "desktop-application")
        self.assertEqual(component.findtext("id"), IDENTIFIER)
        self.assertEqual(component.findtext("name"), "Quorvane")
        self.assertEqual(component.findtext("launchable[@type='desktop-id']"), f"{IDENTIFIER}.desktop")
        self.assertTrue(component.findtext("metadata_license"))
        self.assertTrue(component.findtext("project_license"))
        summaries = {s.get(XML_LANG): s.text for s in component.findall("summary")}
        self.assertFalse(has_cjk(summaries[None]))
        self.assertTrue(has_cjk(summaries["zh-CN"]))
        self.assertGreaterEqual(len(component.findall("description/p")), 2)
        releases = component.findall("releases/release")
        self.assertEqual([r.get("version") for r in releases], [VERSION])
        self.assertRegex(releases[0].get("date"), r"^\d{4}-\d{2}-\d{2}$")


if __name__ == "__main__":
    unittest.main(verbosity=2)
