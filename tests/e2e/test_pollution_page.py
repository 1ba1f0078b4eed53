"""The pollution page in the real window, against DNS servers on the namespace's loopback that stand in
for the public resolver preset and for the system's resolver of a test resolv.conf."""

from __future__ import annotations

import page_peers
import quorvane_e2e

PUBLIC_PRESET = ["8.8.8.8", "8.8.4.4", "2001:4860:4860::8888", "2001:4860:4860::8844"]
SYSTEM_RESOLVER = "127.0.0.53"
# Answer data only (documentation ranges): nothing is ever sent to these addresses.
SHARED = "shared.example.org"
SPLIT = "split.example.org"
PUBLIC_ANSWERS = {SHARED: ["192.0.2.1", "192.0.2.2"], SPLIT: ["192.0.2.10"]}
SYSTEM_ANSWERS = {SHARED: ["192.0.2.2"], SPLIT: ["198.51.100.10", "198.51.100.11"]}
RESULT_ROWS = "#check-result tr"
NULL_DOMAIN_ERROR = ("测试出错：invalid args `domain` for command `check_dns_pollution`: "
                     "invalid type: null, expected a string")


class PollutionPage(quorvane_e2e.AppTestCase):
    @classmethod
    def setUpClass(cls) -> None:
        cls.sandbox = quorvane_e2e.Sandbox()
        cls.peers = []
        try:
            folder = cls.sandbox.root
            page_peers.bind_file(folder, "/etc/resolv.conf", f"nameserver {SYSTEM_RESOLVER}\n")
            cls.peers.append(page_peers.DnsServer(folder, "public", PUBLIC_PRESET, PUBLIC_ANSWERS))
            cls.peers.append(page_peers.DnsServer(folder, "system", [SYSTEM_RESOLVER], SYSTEM_ANSWERS))
            cls.app = quorvane_e2e.App(cls.sandbox)
        except BaseException:
            cls.stop_peers()
            cls.sandbox.close()
            raise

    @classmethod
    def stop_peers(cls) -> None:
        for peer in cls.peers:
            peer.close()

    @classmethod
    def tearDownClass(cls) -> None:
        try:
            super().tearDownClass()
        finally:
            cls.stop_peers()

    def open_page(self) -> None:
        page_peers.go_to(self.app.session, "DNS污染检测")
        page_peers.wait_for(self.app.session, "return document.querySelector('#run-check');", "the pollution page")

    def choose(self, domain: str) -> None:
        """Types a domain into the selector and takes it with Enter."""
        session = self.app.session
        page_peers.click_css(session, "#domain-select")
        field = session.find("#domain-select input")
        page_peers.send_keys(session, field, domain + "\ue007")
        page_peers.wait_for(session, "return document.querySelector('#domain-select').textContent.includes(arguments[0])"
                                     " && ![...document.querySelectorAll('.n-base-select-menu')]"
                                     ".some((menu) => getComputedStyle(menu).display !== 'none');",
                            f"{domain} taken by the selector", domain)

    def check(self) -> list[list[str]]:
        session = self.app.session
        before = page_peers.table_rows(session, RESULT_ROWS)
        page_peers.click_css(session, "#run-check")
        quorvane_e2e.wait_until(lambda: page_peers.table_rows(session, RESULT_ROWS) != before, "the check's result")
        return page_peers.table_rows(session, RESULT_ROWS)

    def history(self, typed: str) -> list[str]:
        """The entries of the history group that the selector's menu offers for a typed filter text."""
        session = self.app.session
        page_peers.click_css(session, "#domain-select")
        page_peers.send_keys(session, session.find("#domain-select input"), typed)
        page_peers.wait_for(session, "return document.querySelector('.n-base-select-group-header');", "the filtered menu")
        return session.execute("""
            const items = [...document.querySelectorAll('.n-base-select-group-header, .n-base-select-option')];
            const start = items.findIndex((item) => item.textContent.trim() === '历史输入');
            return start < 0 ? null : items.slice(start + 1).map((item) => item.textContent.trim());""")

    def menu_entries(self) -> list[str]:
        return self.app.session.execute(
            "return [...document.querySelectorAll('.n-base-select-group-header, .n-base-select-option')]"
            ".map((item) => item.textContent.trim());")

    def menu_closed(self) -> bool:
        return self.app.session.execute(
            "return ![...document.querySelectorAll('.n-base-select-menu')]"
            ".some((menu) => getComputedStyle(menu).display !== 'none');")

    def test_text_typed_but_not_taken_leaves_nothing_behind(self) -> None:
        session = self.app.session
        self.open_page()
        for typed, entries in [("lanzoux.com", ["lanzoux.com", "蓝奏云", "lanzoux.com"]), ("zzz", ["zzz"])]:
            with self.subTest(typed=typed):
                page_peers.click_css(session, "#domain-select")
                page_peers.send_keys(session, session.find("#domain-select input"), typed)
                quorvane_e2e.wait_until(lambda: typed in self.menu_entries(), f"the menu for {typed!r}")
                self.assertEqual(self.menu_entries(), entries)
                page_peers.send_keys(session, session.find("#domain-select input"), "\ue004")  # Tab: leaves the field
                quorvane_e2e.wait_until(self.menu_closed, "the menu to close")
        self.assertEqual(session.execute("return document.querySelector('#domain-select').textContent.trim();"),
                         "请选择或输入域名")  # nothing was taken

    def test_verdicts_history_and_null_domain(self) -> None:
        session = self.app.session
        self.open_page()
        self.assertEqual(page_peers.table_rows(session, RESULT_ROWS),
                         [["公共DNS解析结果", "本机DNS解析结果"], ["待测试", "待测试"], ["最终测试结果"]])

        # Nothing chosen: the domain goes out as null and the bridge's argument error comes back.
        shown_before = len(quorvane_e2e.recorded_notices(session))
        page_peers.click_css(session, "#run-check")
        notice = quorvane_e2e.wait_for_notice(session, "测试出错", since=shown_before)
        self.assertEqual(notice, NULL_DOMAIN_ERROR)

        self.choose(SHARED)
        rows = self.check()[1:]
        # The server may rotate its answer; the page keeps whichever order came.
        self.assertCountEqual([row[0] for row in rows[:2]], PUBLIC_ANSWERS[SHARED])
        self.assertEqual([row[1] for row in rows[:2]], ["192.0.2.2", ""])
        self.assertEqual(rows[2:], [["最终测试结果", "您的DNS并未遭到污染"]])
        quorvane_e2e.wait_until(lambda: not page_peers.notices(session), "the notices to go")
        session.screenshot("pollution-shared-answers.png")

        self.choose(SPLIT)
        rows = self.check()[1:]
        self.assertEqual(rows[0][0], "192.0.2.10")
        self.assertIn(rows[0][1], SYSTEM_ANSWERS[SPLIT])
        self.assertEqual(rows[1:], [["最终测试结果", "您的DNS可能遭到了污染"]])
        session.screenshot("pollution-disjoint-answers.png")

        # The typed domains outlive a restart, in the order they were added.
        self.assertEqual(self.app.close(), 0)
        type(self).app = quorvane_e2e.App(self.sandbox)
        self.open_page()
        self.assertEqual(self.history("EXAMPLE.org "), [SHARED, SPLIT])


if __name__ == "__main__":
    quorvane_e2e.main()
