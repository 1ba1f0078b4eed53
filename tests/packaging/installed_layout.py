"""What an installed Quorvane holds below its prefix, and how to read its parts."""

from __future__ import annotations

import configparser
import os
import struct
import subprocess
from pathlib import Path

IDENTIFIER = os.environ.get("QUORVANE_IDENTIFIER", "io.quorvane")
EXECUTABLE = "quorvane"
VERSION = "1.2.3"
# hicolor folder -> the picture's edge in pixels
ICON_SIZES = {"32x32": 32, "128x128": 128, "128x128@2": 256, "512x512": 512}


def expected_files() -> set[str]:
    """Every regular file below the prefix: the product only, none of the development executables."""
    files = {f"bin/{EXECUTABLE}", f"share/applications/{IDENTIFIER}.desktop",
             f"share/metainfo/{IDENTIFIER}.metainfo.xml", f"share/icons/hicolor/scalable/apps/{IDENTIFIER}.svg"}
    files |= {f"share/icons/hicolor/{folder}/apps/{IDENTIFIER}.png" for folder in ICON_SIZES}
    return files


def files_below(prefix: Path) -> set[str]:
    return {str(path.relative_to(prefix)) for path in prefix.rglob("*") if path.is_file() or path.is_symlink()}


def desktop_entry(prefix: Path) -> configparser.SectionProxy:
    parser = configparser.ConfigParser(interpolation=None, delimiters=("=",))
    parser.optionxform = str  # keys are case-sensitive
    parser.read(prefix / "share" / "applications" / f"{IDENTIFIER}.desktop", encoding="utf-8")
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
