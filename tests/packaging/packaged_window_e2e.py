"""The packaged product, unpacked with dpkg-deb -x and started as its desktop entry says, in the harness.

The product build lets no WebDriver take its window (only quorvane-automation does), so this test reads
the window the way a desktop does: from the X server, with xdotool and xprop. It runs inside the
harness's private network namespace, so the program's update check stays on this machine.
"""

import os
import shlex
import shutil
import subprocess
import unittest
from pathlib import Path

import quorvane_e2e as e2e
from installed_layout import IDENTIFIER, deb_path, desktop_entry, png_rgba


class PackagedWindow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sandbox = e2e.Sandbox()
        cls.program = None
        try:
            cls.prefix = cls.sandbox.root / "unpacked" / "usr"
            subprocess.run(["dpkg-deb", "-x", str(deb_path()), str(cls.prefix.parent)], check=True)
            cls.entry = desktop_entry(cls.prefix)
            # The entry's command, looked up on a PATH that starts with the package's bin/ (as /usr/bin).
            argv = shlex.split(cls.entry["Exec"])
            search = f"{cls.prefix / 'bin'}:{os.environ.get('PATH', '')}"
            argv[0] = shutil.which(argv[0], path=search) or argv[0]
            cls.executable = Path(argv[0])
            cls.environment = cls.sandbox.environment()
            data = cls.sandbox.root / "data"
            data.mkdir()
            cls.program = subprocess.Popen(argv, cwd=data, env={**cls.environment, "PATH": search},
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            cls.window = e2e.wait_until(lambda: cls.xdotool("search", "--onlyvisible", "--pid", str(cls.program.pid)),
                                        "the packaged program's window")[0]
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        try:
            if cls.program is not None and cls.program.poll() is None:
                cls.program.terminate()
                cls.program.wait(timeout=30)
        finally:
            cls.sandbox.close()

    @classmethod
    def xdotool(cls, *args) -> list[str]:
        return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=30,
                              env=cls.environment).stdout.split()

    def xprop(self, *args) -> str:
        return subprocess.run(["xprop", "-id", self.window, "-notype", *args], check=True, capture_output=True,
                              text=True, timeout=30, env=self.environment).stdout

    def test_the_entry_starts_the_packaged_program(self):
        self.assertEqual(self.executable, self.prefix / "bin" / "quorvane")
        self.assertIsNone(self.program.poll())

    def test_window_title_and_class_are_what_the_desktop_entry_names(self):
        self.assertEqual(self.xprop("_NET_WM_NAME", "WM_NAME"), '_NET_WM_NAME = "Quorvane"\nWM_NAME = "Quorvane"\n')
        # res_name, res_class: the entry's file name and its StartupWMClass, so a dock groups the window there.
        self.assertEqual(self.xprop("WM_CLASS"), f'WM_CLASS = "{IDENTIFIER}", "{self.entry["StartupWMClass"]}"\n')
        self.assertEqual(self.entry["StartupWMClass"], IDENTIFIER)
        self.sandbox.screenshot("packaged-window.png")

    def test_window_icon_is_the_entry_icon(self):
        # "_NET_WM_ICON = 32, 32, argb, argb, ..." (width, height, then one ARGB number per pixel)
        numbers = [int(n) for n in self.xprop("-f", "_NET_WM_ICON", "32c", " = $0+", "_NET_WM_ICON")
                   .split("=", 1)[1].split(",")]
        width, height, pixels = numbers[0], numbers[1], numbers[2:]
        self.assertEqual((width, height, len(pixels)), (32, 32, 32 * 32))
        carried = bytes(b for argb in pixels for b in ((argb >> 16) & 255, (argb >> 8) & 255, argb & 255, argb >> 24))
        icon = self.prefix / "share" / "icons" / "hicolor" / "32x32" / "apps" / f"{self.entry['Icon']}.png"
        drawn = png_rgba(icon)
        self.assertEqual(len(carried), len(drawn))
        # Where a pixel is fully transparent its colour does not count.
        differing = [i for i in range(0, len(drawn), 4)
                     if drawn[i + 3] != carried[i + 3] or (drawn[i + 3] and drawn[i:i + 3] != carried[i:i + 3])]
        self.assertEqual(differing, [])
        raw = self.sandbox.root / "window-icon.rgba"
        raw.write_bytes(carried)
        subprocess.run(["convert", "-size", "32x32", "-depth", "8", f"rgba:{raw}", "-scale", "800%",
                        str(e2e.artifacts_folder() / "packaged-window-icon.png")], check=True)


if __name__ == "__main__":
    e2e.main()
