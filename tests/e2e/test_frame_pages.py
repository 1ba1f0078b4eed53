"""The settings and about pages in the real window, light and dark."""

import quorvane_e2e
from quorvane_e2e import AppTestCase, wait_until
from frame_page import ROOT, navigate_by_menu, settings, type_into, wait_for_frame

CHANGE_LOG = [
    "V1.2.3_240223", "V1.2.2_240220", "V1.2.1_240219", "V1.2.0_240218", "V1.1.0_240215_beta",
    "V1.0.3.240209_beta", "V1.0.2.240209_beta", "V1.0.1.240209_beta", "V1.0.0.240208_beta",
    "V0.2.0.240131_beta", "V0.1.1.240130_beta", "V0.1.0.240129_beta",
]
PATH_FIELD = ".path-input input"
SHOWN_PRESET = "return document.querySelector('.preset-select .n-base-selection').innerText.trim();"


class FramePages(AppTestCase):
    @classmethod
    def prepare_data(cls, folder):
        (folder / "DnsList.json").write_text('{"list": []}')

    def open_page(self, label: str, ready_css: str) -> None:
        session = self.app.session
        wait_for_frame(session)
        navigate_by_menu(session, label)
        wait_until(lambda: session.execute(f"return document.querySelector('{ready_css}') !== null;"), label)

    def test_about_page_shows_the_change_log(self):
        session = self.app.session
        self.open_page("关于", "#log")
        self.assertEqual(session.url(), ROOT + "about")
        log = session.execute("""
            const log = document.querySelector('#log');
            return [[...log.querySelectorAll('h2')].map((h) => h.innerText),
                    log.querySelectorAll('.n-divider').length];""")
        self.assertEqual(log, [CHANGE_LOG, 10])
        self.assertEqual(session.text(session.find(".Logo")), "Quorvane")
        links = session.execute("return [...document.querySelectorAll('a.githublink')]"
                                ".map((a) => [a.innerText, a.href, a.target]);")
        self.assertEqual(len(links), 2)
        for text, href, target in links:
            self.assertEqual((text, target), (href, "_blank"))

    def test_preset_selector_and_path_field_stay_in_step(self):
        session = self.app.session
        self.open_page("设置", ".preset-select")
        self.assertEqual(session.execute(SHOWN_PRESET), "完整DNS")

        session.click(session.find(".preset-select .n-base-selection"))
        wait_until(lambda: session.execute("return document.querySelectorAll('.n-base-select-option').length"
                                           " === 3;"), "the preset options")
        options = session.execute("return [...document.querySelectorAll('.n-base-select-option')]"
                                  ".map((o) => o.innerText.trim());")
        self.assertEqual(options, ["完整DNS", "精简DNS", "IPV6 DNS"])
        session.click(session.find(".n-base-select-option:nth-child(2)"))
        wait_until(lambda: session.execute(f"return document.querySelector('{PATH_FIELD}').value;")
                   == "./DnsList.min.json", "the path field to follow the preset")

        for typed, shown in [("./DnsList.V6.json", "IPV6 DNS"), ("./lists/mine.json", "./lists/mine.json")]:
            type_into(session, PATH_FIELD, typed)
            wait_until(lambda: session.execute(SHOWN_PRESET) == shown, f"the selector to show {shown}")
            self.assertEqual(settings(session)["filePath"], typed)

    def test_screenshots_light_and_dark(self):
        session = self.app.session
        for theme in ("light", "dark"):
            for label, css, name in [("设置", ".preset-select", "settings"), ("关于", "#log", "about")]:
                self.open_page(label, css)
                session.screenshot(f"{name}-page-{theme}.png")
            if theme == "light":
                session.click(session.find(".theme-switch"))
                wait_until(lambda: settings(session)["theme"] == {"name": "dark"}, "the dark theme")


if __name__ == "__main__":
    quorvane_e2e.main()
