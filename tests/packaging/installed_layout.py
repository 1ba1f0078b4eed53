"""What an installed Quorvane holds below its prefix, and how to read its parts."""

from __future__ import annotations

import configparser
import os
import shutil
import struct
import subprocess
import tempfile
from pathlib import Path

IDENTIFIER = os.environ.get("QUORVANE_IDENTIFIER", "io.quorvane")  # names the web view's data folder
APP_ID = os.environ.get("QUORVANE_APP_ID", "io.quorvane.Quorvane")  # names the desktop files and the window
EXECUTABLE = "quorvane"
HELPER = "libexec/quorvane/quorvane-icmp-helper"  # below the prefix; the only file that gets a capability
VERSION = "1.2.3"
# hicolor folder -> the picture's edge in pixels
ICON_SIZES = {"32x32": 32, "128x128": 128, "128x128@2": 256, "512x512": 512}
DNS_LISTS = ("DnsList.json", "DnsList.min.json", "DnsList.V6.json")  # the settings page's presets
DATA_FOLDER = "share/quorvane"


def expected_files() -> set[str]:
    """Every regular file below the prefix: the product only, none of the development executables."""
    files = {f"bin/{EXECUTABLE}", HELPER, f"share/applications/{APP_ID}.desktop",
             f"share/metainfo/{APP_ID}.metainfo.xml", f"share/icons/hicolor/scalable/apps/{APP_ID}.svg",
             f"share/man/man1/{EXECUTABLE}.1.gz", "share/doc/quorvane/copyright", "share/doc/quorvane/changelog.gz"}
    files |= {f"share/icons/hicolor/{folder}/apps/{APP_ID}.png" for folder in ICON_SIZES}
    files |= {f"{DATA_FOLDER}/{name}" for name in DNS_LISTS}
    return files


def files_below(prefix: Path) -> set[str]:
    return {str(path.relative_to(prefix)) for path in prefix.rglob("*") if path.is_file() or path.is_symlink()}


def desktop_entry(prefix: Path) -> configparser.SectionProxy:
    parser = configparser.ConfigParser(interpolation=None, delimiters=("=",))
    parser.optionxform = str  # keys are case-sensitive
    parser.read(prefix / "share" / "applications" / f"{APP_ID}.desktop", encoding="utf-8")
    return parser["Desktop Entry"]


def png_size(path: Path) -> tuple[int, int]:
    header = path.read_bytes()[:24]
    assert header[:8] == b"\x89PNG\r\n\x1a\n" and header[12:16] == b"IHDR", path
    return struct.unpack(">II", header[16:24])


def png_rgba(path: Path) -> bytes:
    """The picture's pixels, 4 bytes (R, G, B, A) each, rows from the top."""
    return subprocess.run(["convert", str(path), "-depth", "8", "rgba:-"], check=True, capture_output=True).stdout


def build_dir() -> Path:
    value = os.environ.get("QUORVANE_BUILD_DIR")
    if not value:
        raise RuntimeError("QUORVANE_BUILD_DIR is not set (ctest sets it)")
    return Path(value)


def deb_path() -> Path:
    return Path(os.environ["QUORVANE_DEB_DIR"]) / f"quorvane_{VERSION}_amd64.deb"


def run_postinst(deb: Path, setcap: str | None, truename: str = 'echo "$2"') -> subprocess.CompletedProcess:
    """Runs the package's postinst ("configure") with stand-ins for setcap and dpkg-divert as the only tools
    on PATH (or without setcap). Each stand-in records its arguments, then runs its shell body: `setcap`, and
    `truename`, which answers dpkg-divert (by default with the path asked, as where nothing is diverted).
    The result carries the recorded calls, one a line, as `calls` (setcap) and `diversions` (dpkg-divert)."""
    tools = Path(tempfile.mkdtemp(prefix="quorvane-postinst-"))
    try:
        control = tools / "control"
        subprocess.run(["dpkg-deb", "-e", str(deb), str(control)], check=True)
        stand_ins = {"dpkg-divert": ("diversions", truename)}
        if setcap is not None:
            stand_ins["setcap"] = ("calls", setcap)
        for name, (record, body) in stand_ins.items():
            (tools / name).write_text(f'#!/bin/sh\necho "$@" >> "{tools}/{record}"\n{body}\n')
            (tools / name).chmod(0o755)
        (tools / "sh").symlink_to(shutil.which("sh"))
        process = subprocess.run([str(tools / "sh"), str(control / "postinst"), "configure", ""],
                                 capture_output=True, text=True, env={"PATH": str(tools)})
        for record in ("calls", "diversions"):
            setattr(process, record, (tools / record).read_text() if (tools / record).exists() else "")
        return process
    finally:
        shutil.rmtree(tools, ignore_errors=True)


def postinst_capability(deb: Path) -> str:
    """The capability text that the package's postinst hands to setcap for the installed helper."""
    calls = run_postinst(deb, "exit 0").calls.split()
    assert len(calls) == 2 and calls[1] == f"/usr/{HELPER}", calls
    return calls[0]


def grant_as_postinst(deb: Path, prefix: Path) -> subprocess.CompletedProcess:
    """Runs the package's postinst on a copy of the package's files below `prefix` (what it holds below
    /usr): dpkg-divert answers the true name of each /usr path asked as the same path below `prefix`, and
    the real setcap grants what the postinst asks."""
    setcap = shutil.which("setcap") or "/usr/sbin/setcap"
    granted = run_postinst(deb, f'exec {setcap} "$@"', truename=f'echo "{prefix}${{2#/usr}}"')
    assert (granted.returncode, granted.stderr) == (0, ""), granted.stderr
    assert granted.calls.split()[1:] == [str(prefix / HELPER)], granted.calls
    return granted
