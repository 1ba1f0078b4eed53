"""`cmake --install` into a temporary DESTDIR: the files of a desktop program, and nothing else."""

import gzip
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

from installed_layout import (APP_ID, DATA_FOLDER, DNS_LISTS, EXECUTABLE, HELPER, ICON_SIZES, VERSION, build_dir,
                              desktop_entry, expected_files, files_below, png_size)

SOURCE = Path(os.environ.get("QUORVANE_SOURCE_DIR", Path(__file__).resolve().parents[2]))
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"


def has_cjk(text: str) -> bool:
    return re.search(r"[\u4e00-\u9fff]", text) is not None


def repository_url() -> str:
    """The about page's link to the project's source repository: the project's homepage."""
    text = (SOURCE / "frontend/src/pages/aboutLinks.ts").read_text()
    return re.search(r"^export const SOURCE_REPOSITORY_URL = '([^']+)'", text, re.M).group(1)


def install(destdir: Path, prefix: str) -> None:
    subprocess.run(["cmake", "--install", str(build_dir()), "--prefix", prefix], check=True,
                   capture_output=True, env={**os.environ, "DESTDIR": str(destdir)})


def get_records(folder: Path, path: str) -> dict:
    """One get_records request through the driver, started in `folder`; its reply line."""
    posted = json.dumps({"cmd": "get_records", "callback": 1, "error": 2, "params": {"path": path}})
    out = subprocess.run([os.environ["QUORVANE_DRIVER"]], input=posted + "\n", cwd=folder, check=True,
                         capture_output=True, text=True, timeout=60).stdout
    return json.loads(out)


class InstalledTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.destdir = Path(tempfile.mkdtemp(prefix="quorvane-install-"))
        install(cls.destdir, "/usr")
        cls.prefix = cls.destdir / "usr"

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.destdir, ignore_errors=True)

    def test_only_the_program_its_helper_and_its_desktop_files_are_installed(self):
        self.assertEqual(files_below(self.destdir), {f"usr/{f}" for f in expected_files()})
        for executable in (f"bin/{EXECUTABLE}", HELPER):
            self.assertTrue(os.access(self.prefix / executable, os.X_OK), executable)

    def test_each_icon_has_the_size_of_its_theme_folder(self):
        for folder, edge in ICON_SIZES.items():
            with self.subTest(folder=folder):
                self.assertEqual(png_size(self.prefix / f"share/icons/hicolor/{folder}/apps/{APP_ID}.png"),
                                 (edge, edge))
        svg = ElementTree.parse(self.prefix / f"share/icons/hicolor/scalable/apps/{APP_ID}.svg").getroot()
        self.assertEqual(svg.tag, "{http://www.w3.org/2000/svg}svg")

    def test_desktop_entry_is_valid_and_names_the_program_icon_and_window_class(self):
        path = self.prefix / f"share/applications/{APP_ID}.desktop"
        check = subprocess.run(["desktop-file-validate", str(path)], capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        self.assertNotRegex(check.stdout, r"(error|warning):")
        entry = desktop_entry(self.prefix)
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Name"], "Quorvane")
        self.assertIn("DNS", entry["GenericName"])
        self.assertTrue(has_cjk(entry["GenericName[zh_CN]"]))
        self.assertFalse(has_cjk(entry["Comment"]))
        self.assertIn("DNS", entry["Comment"])
        self.assertTrue(has_cjk(entry["Comment[zh_CN]"]))
        self.assertEqual(entry["Exec"], EXECUTABLE)  # found on PATH: bin/ of the prefix
        self.assertEqual(entry["Icon"], APP_ID)   # the hicolor icons' name
        self.assertEqual(entry["StartupWMClass"], APP_ID)  # what the window reports (packaged e2e)
        self.assertIn("Network", entry["Categories"].split(";"))
        self.assertEqual(entry["Path"], f"/usr/{DATA_FOLDER}")  # where the presets' relative paths lead

    def test_the_menu_start_folder_holds_the_three_presets(self):
        for name in DNS_LISTS:
            with self.subTest(preset=name):
                installed = self.prefix / DATA_FOLDER / name
                self.assertEqual(installed.read_bytes(), (SOURCE / "data" / name).read_bytes())
                reply = get_records(installed.parent, f"./{name}")
                self.assertTrue(reply["ok"], reply)
                self.assertGreater(len(reply["value"]["list"]), 0)

    def test_another_prefix_is_named_by_the_entry_and_the_man_page(self):
        destdir = Path(tempfile.mkdtemp(prefix="quorvane-install-"))
        try:
            install(destdir, "/opt/quorvane")
            entry = desktop_entry(destdir / "opt/quorvane")
            self.assertEqual(entry["Path"], f"/opt/quorvane/{DATA_FOLDER}")
            page = gzip.decompress((destdir / f"opt/quorvane/share/man/man1/{EXECUTABLE}.1.gz").read_bytes()).decode()
            self.assertIn(f"/opt/quorvane/{DATA_FOLDER}", page)
            self.assertIn(f"/opt/quorvane/{HELPER}", page)
        finally:
            shutil.rmtree(destdir, ignore_errors=True)

    def test_man_page_renders_without_warnings(self):
        page = self.prefix / f"share/man/man1/{EXECUTABLE}.1.gz"
        self.assertEqual(page.read_bytes()[4:8], b"\0\0\0\0")  # gzip -n: no time stamp
        rendered = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", str(page)], capture_output=True,
                                  text=True, env={**os.environ, "MANWIDTH": "80", "MAN_KEEP_FORMATTING": ""})
        self.assertEqual(rendered.returncode, 0, rendered.stderr)
        self.assertEqual(rendered.stderr, "")
        self.assertIn("quorvane - pick a fast and trustworthy DNS server", rendered.stdout)
        self.assertIn(f"/usr/{DATA_FOLDER}", rendered.stdout)
        self.assertIn(f"/usr/{HELPER}", rendered.stdout)
    def test_appstream_metadata_is_valid_and_describes_this_release(self):
        path = self.prefix / f"share/metainfo/{APP_ID}.metainfo.xml"
        for argv in (["validate", "--no-net", "--explain", str(path)],
                     ["validate-tree", "--no-net", "--explain", str(self.destdir)]):  # also finds the entry
            with self.subTest(command=argv[0]):
                check = subprocess.run(["appstreamcli", *argv], capture_output=True, text=True)
                self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
                self.assertNotRegex(check.stdout, r"(?m)^\s*[EWI]:")
        component = ElementTree.parse(path).getroot()
        self.assertEqual(component.get("type"), "desktop-application")
        self.assertEqual(component.findtext("id"), APP_ID)
        self.assertEqual(len(APP_ID.split(".")), 3)
        self.assertEqual(component.findtext("name"), "Quorvane")
        self.assertEqual(component.findtext("launchable[@type='desktop-id']"), f"{APP_ID}.desktop")
        self.assertTrue(component.findtext("metadata_license"))
        self.assertEqual(component.findtext("project_license"), "MIT")
        self.assertTrue(component.findtext("developer_name"))
        self.assertEqual(component.findtext("url[@type='homepage']"), repository_url())
        summaries = {s.get(XML_LANG): s.text for s in component.findall("summary")}
        self.assertFalse(has_cjk(summaries[None]))
        self.assertTrue(has_cjk(summaries["zh-CN"]))
        self.assertGreaterEqual(len(component.findall("description/p")), 2)
        releases = component.findall("releases/release")
        self.assertEqual([r.get("version") for r in releases], [VERSION])
        self.assertRegex(releases[0].get("date"), r"^\d{4}-\d{2}-\d{2}$")


class Licence(unittest.TestCase):
    """MIT for the project, and a DEP-5 copyright file naming each component the executable embeds."""

    @classmethod
    def setUpClass(cls):
        cls.destdir = Path(tempfile.mkdtemp(prefix="quorvane-install-"))
        install(cls.destdir, "/usr")
        text = (cls.destdir / "usr/share/doc/quorvane/copyright").read_text()
        cls.paragraphs = [dict(re.findall(r"(?m)^([A-Za-z-]+): ?(.*(?:\n .*)*)", p)) for p in text.split("\n\n")]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.destdir, ignore_errors=True)

    def licence_of(self, path: str) -> str:
        """The short licence name of the last Files paragraph whose patterns match `path` (DEP-5's rule)."""
        import fnmatch
        found = None
        for paragraph in self.paragraphs:
            if "Files" in paragraph and any(fnmatch.fnmatchcase(path, pattern)
                                            for pattern in paragraph["Files"].split()):
                found = paragraph["License"].split("\n")[0].strip()
        return found

    def test_the_project_is_mit_everywhere(self):
        licence = (SOURCE / "LICENSE").read_text()
        self.assertTrue(licence.startswith("MIT License\n"))
        self.assertEqual(json.loads((SOURCE / "frontend/package.json").read_text())["license"], "MIT")
        header = self.paragraphs[0]
        self.assertEqual(header["Format"], "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        self.assertEqual(header["Source"], repository_url())
        self.assertEqual(self.licence_of("src/main.cpp"), "MIT")
        mit_text = next(p["License"] for p in self.paragraphs if "Files" not in p and p.get("License", "").startswith("MIT\n"))
        self.assertIn(" Permission is hereby granted, free of charge,", mit_text)

    def test_each_embedded_component_is_named_with_its_licence(self):
        self.assertEqual(self.licence_of("frontend/src/assets/fonts/Harmony.ttf"), "OFL-1.1")
        modules = SOURCE / "frontend/node_modules"
        for name in json.loads((SOURCE / "frontend/package.json").read_text())["dependencies"]:
            with self.subTest(package=name):
                declared = json.loads((modules / name / "package.json").read_text())["license"]
                self.assertEqual(self.licence_of(f"frontend/node_modules/{name}/index.js"), declared)
        # Every short name has its text: in a stand-alone paragraph, or inside the Files paragraph itself.
        texts = {p["License"].split("\n")[0] for p in self.paragraphs if "Files" not in p and "License" in p}
        for paragraph in self.paragraphs:
            if "Files" in paragraph and "\n" not in paragraph["License"]:
                self.assertIn(paragraph["License"], texts, paragraph["Files"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
