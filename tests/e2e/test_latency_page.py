"""The latency page in the real window: a list of loopback servers is loaded, measured one by one in a
table that keeps itself sorted, exported as CSV and copied from the row menu."""

from __future__ import annotations

import json
import math
from pathlib import Path

import page_peers
import quorvane_e2e

# name, IP, delay text of the file. 127.0.0.1 and 127.0.0.5 answer after known delays, 127.0.0.9 never,
# ::1 at once (0 ms), and the last address does not parse.
SERVERS = [
    ("loop one", "127.0.0.1", "-"),
    ("v6, loop", "::1", "-"),
    ("slow five", "127.0.0.5", "25"),
    ("markup", "<b>not-an-address</b>", "-"),
    ("silent nine", "127.0.0.9", "-"),
]
ECHO_DELAYS = {"127.0.0.1": 0.15, "127.0.0.5": 0.4}
# A figure is the round trip on the wire truncated to whole ms, give or take the few microseconds between
# the probe's clock read and its request leaving.
WIRE_SLACK_MS = 0.05
ROWS = "table.n-data-table-table tbody tr.n-data-table-tr"
BUTTONS = ("['#start-test', '#export-csv'].map((id) => { const b = document.querySelector(id);"
           " return [b.textContent.trim(), b.disabled]; })")


class LatencyPage(quorvane_e2e.AppTestCase):
    @classmethod
    def prepare_data(cls, folder: Path) -> None:
        records = [{"name": name, "IP": ip, "delay": delay} for name, ip, delay in SERVERS]
        (folder / "DnsList.json").write_text(json.dumps({"list": records}, ensure_ascii=False))

    @classmethod
    def setUpClass(cls) -> None:
        super().setUpClass()
        cls.echo = page_peers.SlowEchoResponder(ECHO_DELAYS, watched=("::1",))

    @classmethod
    def tearDownClass(cls) -> None:
        try:
            cls.echo.close()
        finally:
            super().tearDownClass()

    def rows(self) -> list[list[str]]:
        return page_peers.table_rows(self.app.session, ROWS)

    def buttons(self) -> list[tuple[str, bool]]:
        return [tuple(b) for b in self.app.session.execute(f"return {BUTTONS};")]

    def test_run_export_and_copy(self) -> None:
        session = self.app.session
        # Loaded and sorted by the numbers of the file's texts before the first run.
        page_peers.wait_for(session, f"return document.querySelectorAll('{ROWS}').length === 5;", "the list")
        self.assertEqual([row[0] for row in self.rows()],
                         ["127.0.0.5", "127.0.0.1", "::1", "<b>not-an-address</b>", "127.0.0.9"])
        self.assertEqual(self.buttons(), [("开始测量 ! ! !", False), ("导出CSV", False)])

        # The run may be over before a look at the buttons, so the page records each state they pass through.
        page_peers.record_changes(session, "buttons", BUTTONS, roots="#start-test, #export-csv")
        page_peers.click_css(session, "#start-test")
        states = quorvane_e2e.wait_until(lambda: (lambda seen: len(seen) >= 3 and seen)(
            page_peers.recorded_changes(session, "buttons")), "the run to end")
        self.assertEqual([[tuple(b) for b in state] for state in states], [
            [("开始测量 ! ! !", False), ("导出CSV", False)],
            [("正在测速中...", True), ("导出CSV", True)],
            [("开始测量", False), ("导出CSV", False)]])
        self.assertEqual(self.buttons(), [("开始测量", False), ("导出CSV", False)])

        # Each row shows its round trip as loopback saw it (the responder's capture), in whole ms.
        rows = {row[0]: row[2] for row in self.rows()}
        fast, slow, local = (int(rows[ip].removesuffix(" ms")) for ip in ("127.0.0.1", "127.0.0.5", "::1"))
        for ip, figure in (("127.0.0.1", fast), ("127.0.0.5", slow), ("::1", local)):
            # The capture may take a while to reach the reply the program has already seen.
            quorvane_e2e.wait_until(lambda: self.echo.round_trips_ms(ip), f"the round trip to {ip} on the wire")
            (wire,) = self.echo.round_trips_ms(ip)
            self.assertTrue(math.floor(wire - WIRE_SLACK_MS) <= figure <= math.floor(wire + WIRE_SLACK_MS),
                            f"{ip}: shown {figure} ms, on the wire {wire:.3f} ms")
        # Measured rows first, fastest first; ::1 answers at once, and a 0 ms result sorts with the
        # time-outs, which keep the order they had.
        self.assertTrue(local < fast < slow, rows)
        measured = ["::1", "127.0.0.1", "127.0.0.5"] if local else ["127.0.0.1", "127.0.0.5", "::1"]
        self.assertEqual([row[0] for row in self.rows()], [*measured, "<b>not-an-address</b>", "127.0.0.9"])
        self.assertEqual([rows["<b>not-an-address</b>"], rows["127.0.0.9"]], ["请求超时", "请求超时"])
        session.screenshot("latency-finished-run.png")

        # The export: the rows as the table shows them, the comma in a name quoted.
        page_peers.click_css(session, "#export-csv")
        downloads = quorvane_e2e.wait_until(lambda: list(self.app.home.rglob("测速结果*.csv")), "the CSV download")
        expected = "\n".join(["DNS地址,DNS名称,DNS延迟", *(
            ",".join(f'"{value}"' if "," in value else value for value in row) for row in self.rows())])
        self.assertEqual(len(downloads), 1)
        csv_file = downloads[0]
        quorvane_e2e.wait_until(lambda: csv_file.read_bytes() == expected.encode(), "the CSV file's bytes")
        self.assertEqual(csv_file.name, "测速结果.csv")

        # The row menu copies the address of the right-clicked row, shown as plain text.
        markup_row = session.execute(
            f"return [...document.querySelectorAll('{ROWS}')].findIndex((tr) => tr.textContent.includes('not-an-address'));")
        row_element = session._call("POST", "/element", {"using": "css selector",
                                                         "value": f"{ROWS}:nth-child({markup_row + 1}) td"})
        shown_before = len(quorvane_e2e.recorded_notices(session))
        page_peers.context_click(session, next(iter(row_element.values())))
        page_peers.wait_for(session, "return document.querySelector('.n-dropdown-option-body');", "the row menu")
        page_peers.click_css(session, ".n-dropdown-option-body")
        notice = quorvane_e2e.wait_for_notice(session, "复制", since=shown_before)
        self.assertEqual(notice, "成功复制IP：<b>not-an-address</b>")
        self.assertIsNone(session.execute("return document.querySelector('.Toastify__toast b');"))


if __name__ == "__main__":
    quorvane_e2e.main()
