"""The latency page in the real window with a list of 100,000 records: the table shows the first rows
in order of the file's figures, draws only the rows in view, and scrolled to its end shows the last row."""

from __future__ import annotations

import json
from pathlib import Path

import page_peers
import quorvane_e2e

SIZE = 100_000
ROWS = "table.n-data-table-table tbody tr.n-data-table-tr"
LOAD_LIMIT = 120.0  # seconds; a bound for a loaded machine, not a measurement


def figure(index: int) -> int:
    """A different figure from 1 to SIZE for each record (7919 is prime to SIZE), out of file order."""
    return index * 7919 % SIZE + 1


def record(index: int) -> dict:
    return {"name": f"server {index}", "IP": f"127.{index >> 16}.{(index >> 8) & 255}.{index & 255}",
            "delay": f"{figure(index)} ms"}


# The record with each figure, the way the sorted table must list them.
BY_FIGURE = sorted(range(SIZE), key=figure)


def expected_row(place: int) -> list[str]:
    r = record(BY_FIGURE[place])
    return [r["IP"], r["name"], r["delay"]]


class LargeList(quorvane_e2e.AppTestCase):
    @classmethod
    def prepare_data(cls, folder: Path) -> None:
        (folder / "DnsList.json").write_text(json.dumps({"list": [record(i) for i in range(SIZE)]}))

    def rows(self) -> list[list[str]]:
        return page_peers.table_rows(self.app.session, ROWS)

    def test_first_rows_in_order_and_the_last_row_at_the_end(self) -> None:
        session = self.app.session
        page_peers.wait_for(session, f"return document.querySelectorAll('{ROWS}').length > 0;", "the first rows",
                            limit=LOAD_LIMIT)
        first = self.rows()
        self.assertTrue(3 <= len(first) < 100, f"{len(first)} rows drawn")
        self.assertEqual(first, [expected_row(place) for place in range(len(first))])
        self.assertEqual(first[0], ["127.0.0.0", "server 0", "1 ms"])
        session.screenshot("large-list-first-rows.png")

        # The table body scrolls; at its end the last rows are drawn, the slowest last, inside the body.
        session.execute("const body = document.querySelector('.n-data-table-base-table-body .v-vl');"
                        " body.scrollTop = body.scrollHeight;")
        last = expected_row(SIZE - 1)
        page_peers.wait_for(session, f"const rows = document.querySelectorAll('{ROWS}');"
                            " return rows.length > 0 && rows[rows.length - 1].textContent.includes(arguments[0]);",
                            "the last row", last[1] + last[2], limit=LOAD_LIMIT)
        body, row = session.execute(
            "const box = (element) => { const r = element.getBoundingClientRect(); return [r.top, r.bottom]; };"
            f" const rows = document.querySelectorAll('{ROWS}');"
            " return [box(document.querySelector('.n-data-table-base-table-body')), box(rows[rows.length - 1])];")
        self.assertTrue(body[0] <= row[0] and row[1] <= body[1] + 1, f"last row at {row}, body at {body}")
        end = self.rows()
        self.assertTrue(len(end) < 100, f"{len(end)} rows drawn")
        self.assertEqual(end, [expected_row(place) for place in range(SIZE - len(end), SIZE)])
        self.assertEqual(end[-1][2], f"{SIZE} ms")
        session.screenshot("large-list-end.png")


if __name__ == "__main__":
    quorvane_e2e.main()
