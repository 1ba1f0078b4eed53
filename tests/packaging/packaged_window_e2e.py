"""The packaged product, unpacked with dpkg-deb -x and started as a desktop starts it for an ordinary user.

The package's postinst grants the unpacked tree what it grants an installed one (the probe helper its
capability). The program then runs as user nobody (setpriv), with the desktop entry's Exec and Path (mapped
into the unpacked tree), HOME elsewhere, in the harness's private network namespace with Debian's
ping_group_range "1 0", so this user may open no ping socket (every probe goes through the helper) and the
program's update check stays on this machine. The user has planted a GTK module of their own, named in
GTK_MODULES and in their GTK settings, that tries to take CAP_NET_RAW from inside the window.

The product build lets no WebDriver take its window (only quorvane-automation does), so this test reads
the window the way a desktop does: from the X server, with xdotool and xprop; which list the page loads it
sees from the file system (inotify), and what the table shows from screenshots. Every address of the default
preset is given to this namespace's loopback interface, so the run's probes are answered here.
"""

import ctypes
import errno
import ipaddress
import json
import os
import pwd
import select
import shlex
import shutil
import struct
import subprocess
import unittest
from pathlib import Path

import planted_module
import quorvane_e2e as e2e
from installed_layout import (APP_ID, DATA_FOLDER, HELPER, IDENTIFIER, deb_path, desktop_entry, grant_as_postinst,
                              png_rgba, postinst_capability)
from processes import CAP_NET_RAW, descendants, executable, maps_library, threads_holding

WINDOW_ICON_SIZES = [16, 24, 32, 48, 64, 128]
IN_OPEN = 0x20


class FileOpenings:
    """Names of the files opened in one folder from now on (inotify)."""

    def __init__(self, folder: Path) -> None:
        libc = ctypes.CDLL(None, use_errno=True)
        self.fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0 or libc.inotify_add_watch(self.fd, str(folder).encode(), IN_OPEN) < 0:
            raise OSError(ctypes.get_errno(), "inotify")
        self.names: list[str] = []

    def read(self) -> list[str]:
        while select.select([self.fd], [], [], 0)[0]:
            data = os.read(self.fd, 65536)
            offset = 0
            while offset < len(data):
                _, _, _, length = struct.unpack_from("iIII", data, offset)
                name = data[offset + 16:offset + 16 + length].rstrip(b"\0").decode()
                self.names.append(name)
                offset += 16 + length
        return self.names

    def close(self) -> None:
        os.close(self.fd)


def file_capability(path: Path) -> bytes | None:
    try:
        return os.getxattr(path, "security.capability", follow_symlinks=False)
    except OSError as error:
        if error.errno == errno.ENODATA:
            return None
        raise


class PackagedWindow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sandbox = e2e.Sandbox()
        cls.program = None
        cls.openings = None
        try:
            Path("/proc/sys/net/ipv4/ping_group_range").write_text("1 0")  # this namespace's, as Debian's
            os.chmod(cls.sandbox.root, 0o755)
            cls.user = pwd.getpwnam("nobody")
            cls.prefix = cls.sandbox.root / "unpacked" / "usr"
            subprocess.run(["dpkg-deb", "-x", str(deb_path()), str(cls.prefix.parent)], check=True)
            cls.capability = postinst_capability(deb_path())
            grant_as_postinst(deb_path(), cls.prefix)
            cls.helper = cls.prefix / HELPER
            cls.entry = desktop_entry(cls.prefix)
            # The entry's command, looked up on a PATH that starts with the package's bin/ (as /usr/bin).
            argv = shlex.split(cls.entry["Exec"])
            search = f"{cls.prefix / 'bin'}:{os.environ.get('PATH', '')}"
            argv[0] = shutil.which(argv[0], path=search) or argv[0]
            cls.executable = Path(argv[0])
            cls.folder = cls.prefix.parent / cls.entry["Path"].lstrip("/")  # /usr/share/... in the unpacked tree
            for record in json.loads((cls.folder / "DnsList.json").read_text())["list"]:
                address = ipaddress.ip_address(record["IP"])
                subprocess.run(["ip", "addr", "add", f"{address}/{address.max_prefixlen}", "dev", "lo"], check=True)
            home = cls.sandbox.home("user")
            # One module named in the environment, one in the user's GTK settings (no variable needed).
            planted = cls.sandbox.root / "planted"
            planted.mkdir()
            os.chown(planted, cls.user.pw_uid, cls.user.pw_gid)  # the module writes its record as the user
            cls.planted_record = planted / "record"
            named = planted_module.build(planted, "environment", cls.planted_record)
            settings = home / "config" / "gtk-3.0" / "settings.ini"
            settings.parent.mkdir()
            in_settings = planted_module.build(planted, "settings", cls.planted_record)
            settings.write_text(f"[Settings]\ngtk-modules={in_settings}\n")
            for path in (home, *home.rglob("*")):
                os.chown(path, cls.user.pw_uid, cls.user.pw_gid)
            cls.environment = cls.sandbox.environment(home)
            cls.stderr_path = cls.sandbox.root / "stderr"
            cls.openings = FileOpenings(cls.folder)
            with open(cls.stderr_path, "w") as stderr:
                cls.program = subprocess.Popen(
                    ["setpriv", f"--reuid={cls.user.pw_uid}", f"--regid={cls.user.pw_gid}", "--clear-groups", "--",
                     *argv], cwd=cls.folder, env={**cls.environment, "PATH": search, "GTK_MODULES": str(named)},
                    stdout=subprocess.DEVNULL, stderr=stderr)
            cls.window = e2e.wait_until(
                lambda: cls.sandbox.xdotool("search", "--onlyvisible", "--pid", str(cls.program.pid)),
                "the packaged program's window")[0]
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        try:
            if cls.openings is not None:
                cls.openings.close()
            if cls.program is not None and cls.program.poll() is None:
                cls.program.terminate()
                try:
                    cls.program.wait(timeout=e2e.STARTUP_LIMIT)
                except subprocess.TimeoutExpired:
                    cls.program.kill()
                    cls.program.wait()
        finally:
            cls.sandbox.close()

    def xprop(self, *args) -> str:
        return subprocess.run(["xprop", "-id", self.window, "-notype", *args], check=True, capture_output=True,
                              text=True, timeout=30, env=self.environment).stdout

    def test_the_entry_starts_the_packaged_program_as_the_user_in_the_entry_path(self):
        self.assertEqual(self.executable, self.prefix / "bin" / "quorvane")
        self.assertEqual(self.entry["Path"], f"/usr/{DATA_FOLDER}")
        pid = self.program.pid
        self.assertIsNone(self.program.poll())
        self.assertEqual(Path(f"/proc/{pid}/exe").resolve(), self.executable)
        self.assertEqual(Path(f"/proc/{pid}/cwd").resolve(), self.folder)
        self.assertEqual(os.stat(f"/proc/{pid}").st_uid, self.user.pw_uid)
        # The profile stays in the folder named after the bundle identifier.
        e2e.wait_until(lambda: (self.sandbox.home("user") / "data" / IDENTIFIER).is_dir(), "the profile folder")

    def text_in_column(self, left: int, width: int, shot_name: str) -> list[int]:
        """The inked width in pixels of each line of text in one column of the table below its heading, read
        off the screen (the window stands at the screen's top left, 1025 x 665); the empty table has none."""
        shot = self.sandbox.screenshot(shot_name)
        top, height = 295, 360
        gray = subprocess.run(["convert", str(shot), "-crop", f"{width}x{height}+{left}+{top}", "-colorspace", "gray",
                               "-depth", "8", "gray:-"], check=True, capture_output=True).stdout
        rows = [gray[y * width:(y + 1) * width] for y in range(height)]
        lines, current = [], None
        for row in rows:
            inked = [x for x, b in enumerate(row) if b < 110]
            if inked:
                current = (min(inked), max(inked)) if current is None else (min(current[0], inked[0]),
                                                                           max(current[1], inked[-1]))
            elif current is not None:
                lines.append(current[1] - current[0] + 1)
                current = None
        return lines

    def address_lines_shown(self) -> int:
        return len(self.text_in_column(290, 230, "packaged-window-preset.png"))

    def test_the_page_loads_the_default_preset_from_the_entry_path(self):
        e2e.wait_until(lambda: "DnsList.json" in self.openings.read(), "the default preset to be read")
        self.assertNotIn("DnsList.min.json", self.openings.read())
        # DnsList.json's first rows, one address a line, where an unread list shows "No Data".
        e2e.wait_until(lambda: self.address_lines_shown() >= 5, "the preset's rows on the screen", step=0.5)
        self.assertEqual(self.stderr_path.read_text(), "")

    def test_zz_the_run_measures_the_preset_with_figures(self):
        e2e.wait_until(lambda: self.address_lines_shown() >= 5, "the preset's rows on the screen", step=0.5)
        self.assertEqual(self.text_in_column(780, 220, "packaged-window-measured.png"), [])  # no delay yet
        subprocess.run(["xdotool", "mousemove", "344", "217", "click", "1"], check=True, timeout=30,
                       env=self.environment)  # "开始测量 ! ! !"
        # Every visible row ends with "0 ms" (the answer comes from this host); "测量中..." and "请求超时"
        # are twice as wide.
        figure_width = 40

        def measured() -> bool:
            widths = self.text_in_column(780, 220, "packaged-window-measured.png")
            return len(widths) >= 5 and all(width < figure_width for width in widths)

        e2e.wait_until(measured, "figures in every visible row", step=0.5)
        self.assertEqual(self.stderr_path.read_text(), "")
        # The figures came through the helper, which maps nothing of the window's and, answering, holds
        # CAP_NET_RAW in no thread; the window still holds nothing.
        processes = {}
        for pid in descendants(self.program.pid):
            try:
                processes[pid] = executable(pid)
            except FileNotFoundError:
                continue  # ended since it was listed
        helpers = [pid for pid, path in processes.items() if path == self.helper.resolve()]
        self.assertEqual(len(helpers), 1, processes)
        self.assertFalse(maps_library(helpers[0], "libgtk-3.so") or maps_library(helpers[0], "libglib-2.0.so"))
        self.assertEqual(threads_holding(helpers[0], 1 << CAP_NET_RAW), {})
        self.assert_no_process_that_maps_gtk_holds_a_capability()

    def program_processes(self) -> list[int]:
        return [self.program.pid, *descendants(self.program.pid)]

    def assert_no_process_that_maps_gtk_holds_a_capability(self) -> None:
        checked = []
        for pid in self.program_processes():
            try:
                if not maps_library(pid, "libgtk-3.so"):
                    continue
                name, holding = Path(f"/proc/{pid}/comm").read_text().strip(), threads_holding(pid)
            except (FileNotFoundError, ProcessLookupError):
                continue  # ended since it was listed: it holds nothing any more
            checked.append(pid)
            self.assertEqual(holding, {}, f"{name} ({pid})")
        self.assertIn(self.program.pid, checked)  # the window itself maps GTK

    def test_a_planted_gtk_module_runs_in_the_window_and_gains_nothing(self):
        def initialised() -> set[str]:
            return {r["route"] for r in planted_module.records(self.planted_record)
                    if r["event"] == "gtk_module_init" and r["pid"] == self.program.pid}

        e2e.wait_until(lambda: initialised() == {"environment", "settings"}, "both planted modules to run in the window")
        loads = planted_module.records(self.planted_record)
        self.assertEqual({r["route"] for r in loads if r["event"] == "loaded" and r["pid"] == self.program.pid},
                         {"environment", "settings"})
        for load in (r for r in loads if r["event"] == "loaded"):  # in the window, and in any process of it
            with self.subTest(route=load["route"], process=load["exe"]):
                self.assertEqual({a: load[a] for a in planted_module.ATTEMPTS},
                                 dict.fromkeys(planted_module.ATTEMPTS, planted_module.REFUSED))

    def test_no_process_that_maps_gtk_holds_a_capability(self):
        e2e.wait_until(lambda: descendants(self.program.pid), "the web content processes")
        self.assert_no_process_that_maps_gtk_holds_a_capability()

    def test_only_the_helper_carries_a_file_capability(self):
        carrying = {str(path.relative_to(self.prefix)) for path in self.prefix.rglob("*")
                    if path.is_file() and not path.is_symlink() and file_capability(path) is not None}
        self.assertEqual(carrying, {HELPER})
        self.assertEqual(self.capability, "cap_net_raw+p")
        shown = subprocess.run(["getcap", str(self.helper)], check=True, capture_output=True, text=True).stdout
        self.assertEqual(shown.split()[-1], "cap_net_raw=p")

    def test_window_title_and_class_are_what_the_desktop_entry_names(self):
        self.assertEqual(self.xprop("_NET_WM_NAME", "WM_NAME"), '_NET_WM_NAME = "Quorvane"\nWM_NAME = "Quorvane"\n')
        # res_name, res_class: the entry's file name and its StartupWMClass, so a dock groups the window there.
        self.assertEqual(self.xprop("WM_CLASS"), f'WM_CLASS = "{APP_ID}", "{self.entry["StartupWMClass"]}"\n')
        self.assertEqual(self.entry["StartupWMClass"], APP_ID)
        self.sandbox.screenshot("packaged-window.png")

    def test_window_icon_comes_in_every_size_and_is_the_entry_icon(self):
        # "_NET_WM_ICON = 16, 16, argb, ..., 24, 24, argb, ..." (width, height, then one ARGB number per pixel)
        numbers = [int(n) for n in self.xprop("-f", "_NET_WM_ICON", "32c", " = $0+", "_NET_WM_ICON")
                   .split("=", 1)[1].split(",")]
        icons = {}
        while numbers:
            width, height = numbers[0], numbers[1]
            icons[(width, height)] = numbers[2:2 + width * height]
            numbers = numbers[2 + width * height:]
        self.assertEqual(sorted(icons), [(edge, edge) for edge in WINDOW_ICON_SIZES])
        for folder, edge in (("32x32", 32), ("128x128", 128)):
            with self.subTest(size=edge):
                carried = bytes(b for argb in icons[(edge, edge)]
                                for b in ((argb >> 16) & 255, (argb >> 8) & 255, argb & 255, argb >> 24))
                icon = self.prefix / "share" / "icons" / "hicolor" / folder / "apps" / f"{self.entry['Icon']}.png"
                drawn = png_rgba(icon)
                self.assertEqual(len(carried), len(drawn))
                # Where a pixel is fully transparent its colour does not count.
                differing = [i for i in range(0, len(drawn), 4)
                             if drawn[i + 3] != carried[i + 3] or (drawn[i + 3] and drawn[i:i + 3] != carried[i:i + 3])]
                self.assertEqual(differing, [])
                raw = self.sandbox.root / f"window-icon-{edge}.rgba"
                raw.write_bytes(carried)
                subprocess.run(["convert", "-size", f"{edge}x{edge}", "-depth", "8", f"rgba:{raw}", "-scale",
                                f"{25600 // edge}%", str(e2e.artifacts_folder() / f"packaged-window-icon-{edge}.png")],
                               check=True)


if __name__ == "__main__":
    e2e.main()
