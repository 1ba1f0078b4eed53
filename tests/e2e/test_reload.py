"""The reload keys in the real window: F5 and Ctrl+R (Shift+F5 and Ctrl+Shift+R past the cache) load a new
document, as real key presses from the X server, and a list chosen in the settings loads after it."""

from __future__ import annotations

import json
from pathlib import Path

import quorvane_e2e
from frame_page import navigate_by_menu, settings, type_into, wait_for_frame
from page_peers import table_rows, wait_for

ROWS = "table.n-data-table-table tbody tr.n-data-table-tr"
FIRST_LIST = [("first one", "127.0.0.1"), ("first two", "127.0.0.2")]
CHOSEN_LIST = [("chosen one", "127.0.0.3")]
CHOSEN_PATH = "./chosen.json"
TIME_ORIGIN = "return performance.timeOrigin;"


def write_list(path: Path, servers: list[tuple[str, str]]) -> None:
    records = [{"name": name, "IP": ip, "delay": "-"} for name, ip in servers]
    path.write_text(json.dumps({"list": records}, ensure_ascii=False))


class ReloadKeys(quorvane_e2e.AppTestCase):
    @classmethod
    def prepare_data(cls, folder: Path) -> None:
        write_list(folder / "DnsList.json", FIRST_LIST)
        write_list(folder / CHOSEN_PATH, CHOSEN_LIST)

    def names(self) -> list[str]:
        return [row[1] for row in table_rows(self.app.session, ROWS)]

    def wait_for_names(self, names: list[str]) -> None:
        quorvane_e2e.wait_until(lambda: self.names() == names, f"the rows {names}")

    def press(self, keys: str) -> None:
        """A real key press: focus the program's window, then the X test extension types `keys`."""
        pid = int(quorvane_e2e.wait_until(lambda: self.app.pid_file.exists() and self.app.pid_file.read_text().strip(),
                                          "the program's process id"))
        xdotool = self.sandbox.xdotool
        window = quorvane_e2e.wait_until(lambda: xdotool("search", "--onlyvisible", "--pid", str(pid)),
                                         "the program's window")[0]
        xdotool("windowfocus", "--sync", window)
        xdotool("key", "--clearmodifiers", keys)

    def reload_with(self, keys: str) -> None:
        session = self.app.session
        before = session.execute(TIME_ORIGIN)
        self.press(keys)
        # A new document has a time origin of its own; the old one keeps answering until it unloads.
        quorvane_e2e.wait_until(lambda: session.execute(TIME_ORIGIN) != before, f"{keys} to load a new document")
        self.app.wait_for_page()

    def test_reload_keys_load_a_new_document_and_the_chosen_list(self) -> None:
        session = self.app.session
        wait_for_frame(session)
        self.wait_for_names([name for name, _ in FIRST_LIST])

        navigate_by_menu(session, "设置")
        wait_for(session, "return document.querySelector('.path-input input') !== null;", "the settings page")
        type_into(session, ".path-input input", CHOSEN_PATH)
        quorvane_e2e.wait_until(lambda: (settings(session) or {}).get("filePath") == CHOSEN_PATH, "the chosen path")
        navigate_by_menu(session, "Dns测速")
        # Loaded once in this document: the chosen list waits for the next one.
        self.wait_for_names([name for name, _ in FIRST_LIST])

        self.reload_with("F5")
        wait_for_frame(session)
        self.wait_for_names([name for name, _ in CHOSEN_LIST])

        for keys in ("ctrl+r", "shift+F5", "ctrl+shift+r"):
            with self.subTest(keys=keys):
                self.reload_with(keys)
                wait_for_frame(session)
                self.wait_for_names([name for name, _ in CHOSEN_LIST])


if __name__ == "__main__":
    quorvane_e2e.main()
