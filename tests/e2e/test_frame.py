"""The front end's frame in the real window: first start, restart, zoom keys and the menu."""

import quorvane_e2e
from quorvane_e2e import App, AppTestCase, recorded_notice_screens, recorded_notices, wait_until
from frame_page import press_ctrl, settings, wait_for_frame

DEFAULTS = {
    "filePath": "./DnsList.json", "firstwarn": False, "zoom": 1, "theme": None, "filternum": 0,
    "backgroundimg": "",
    "DarkthemeOverrides": {"Layout": {"siderColor": "rgb(24,24,28)"}, "common": {"bodyColor": "rgb(24,24,28)"},
                           "Card": {"color": "rgb(24,24,28)"}},
    "LightthemeOverrides": {"Layout": {"siderColor": "#fff"}, "common": {"bodyColor": "#fff"},
                            "Card": {"color": "#fff"}},
}
RESET_NOTICE = "检测到设置项出错，已重置设置项"
# The reset on first start is a store change that comes before the zoom indicator exists.
BADGE_NOTICE = "初始化出错：the zoom indicator is not in the page"
# The latency page shows notices of its own (its list load); these tests look at the frame's only.
FRAME_NOTICES = {RESET_NOTICE, BADGE_NOTICE}
BADGE = "return [document.querySelector('.zoom').textContent, document.body.style.zoom];"


def frame_notices(session) -> list[str]:
    """The frame's notices since the page loaded, in the order they came up."""
    return [text for text in recorded_notices(session) if text in FRAME_NOTICES]


def frame_notices_on_screen(session) -> list[list[str]]:
    """For each notice since the page loaded, the frame's notices on screen then, top to bottom."""
    return [[text for text in screen if text in FRAME_NOTICES] for screen in recorded_notice_screens(session)]


# The list load is the last thing the page does at start; the latency page marks it done for the document.
LIST_LOADED = "return sessionStorage.getItem('Ini') !== null;"


class Frame(AppTestCase):
    @classmethod
    def prepare_data(cls, folder):
        (folder / "DnsList.json").write_text('{"list": []}')

    def test_first_start_then_restart(self):
        session = self.app.session
        wait_until(lambda: len(frame_notices(session)) == 2, "the two first-start notices")
        # Both came up at once; the newest stands on top.
        self.assertIn([RESET_NOTICE, BADGE_NOTICE], frame_notices_on_screen(session))
        self.assertCountEqual(frame_notices(session), [RESET_NOTICE, BADGE_NOTICE])
        self.assertEqual(settings(session), DEFAULTS)
        wait_for_frame(session)

        session.click(session.find(".theme-switch"))
        press_ctrl(session, "=", 3)
        wait_until(lambda: settings(session)["zoom"] == 1.3, "the zoom to be saved")
        saved = settings(session)
        self.assertEqual(saved["theme"], {"name": "dark"})
        self.assertEqual(self.app.close(), 0)

        type(self).app = again = App(self.sandbox, self.app.data)
        session = again.session
        wait_for_frame(session)
        self.assertEqual(session.execute("return document.querySelector('.theme-switch__checkbox').checked;"),
                         True)
        self.assertEqual(session.execute("return document.body.style.zoom;"), "1.3")
        self.assertEqual(settings(session), saved)
        # The colour once the theme's transition is over (reading the style first starts any pending one).
        dark = wait_until(lambda: session.execute(
            "const sider = document.querySelector('.n-layout-sider');"
            "const colour = getComputedStyle(sider).backgroundColor;"
            "return sider.getAnimations().length === 0 && colour;"), "the sider's colour to settle")
        self.assertEqual(dark, "rgb(24, 24, 28)")
        self.sandbox.screenshot("frame-dark-restored.png")
        # Notices would come up while the frame starts, before the list load that ends it; the page records
        # every one since it loaded, however briefly it stood.
        wait_until(lambda: session.execute(LIST_LOADED), "the list load")
        self.assertEqual(frame_notices(session), [])

    def test_zoom_keys_stop_at_170_per_cent(self):
        session = self.app.session
        wait_for_frame(session)
        session.execute("document.body.click();")
        press_ctrl(session, "-", 20)
        wait_until(lambda: settings(session)["zoom"] == 0.7, "the zoom to reach 0.7")
        press_ctrl(session, "=", 3)
        wait_until(lambda: settings(session)["zoom"] == 1, "the zoom to come back to 1")
        press_ctrl(session, "=", 10)
        wait_until(lambda: session.execute(BADGE) == ["缩放 170%", "1.7"], "the badge at 170 %")
        self.assertEqual(settings(session)["zoom"], 1.7)
        press_ctrl(session, "=")
        self.assertEqual(session.execute(BADGE), ["缩放 170%", "1.7"])
        self.assertEqual(settings(session)["zoom"], 1.7)

    def test_menu_lists_the_four_routes_with_their_icons(self):
        session = self.app.session
        wait_for_frame(session)
        entries = session.execute("""
            return [...document.querySelectorAll('.n-menu-item')].map((item) => [
              item.querySelector('.n-menu-item-content-header').innerText,
              item.querySelector('.n-menu-item-content__icon svg')?.innerHTML ?? null]);""")
        self.assertEqual([label for label, _ in entries], ["Dns测速", "DNS污染检测", "关于", "设置"])
        icons = [icon for _, icon in entries]
        self.assertNotIn(None, icons)
        self.assertEqual(len(set(icons)), 4)


if __name__ == "__main__":
    quorvane_e2e.main()
