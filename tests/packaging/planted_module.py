"""The GTK module a user plants (planted_gtk_module.c), built for one test, and what it recorded."""

from __future__ import annotations

import json
import subprocess
from pathlib import Path

SOURCE = Path(__file__).with_name("planted_gtk_module.c")
REFUSED = "Operation not permitted"
ATTEMPTS = ("raise", "packet", "raw4", "raw6")  # see the source


def build(folder: Path, route: str, record: Path) -> Path:
    """The module as a shared object in `folder`, named after `route`, appending to `record`."""
    module = folder / f"libplanted-{route}.so"
    subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-Wall", "-Wextra", "-Werror", f'-DRECORD="{record}"',
                    f'-DROUTE="{route}"', "-o", str(module), str(SOURCE)], check=True)
    return module


def records(record: Path) -> list[dict]:
    return [json.loads(line) for line in record.read_text().splitlines()] if record.exists() else []
