"""The window, its page and the bridge, end to end."""

import json
import os
import subprocess
import unittest
from pathlib import Path

import quorvane_e2e
from quorvane_e2e import App, AppTestCase, Sandbox, wait_until

ROOT = "quorvane://localhost/"
LIST = {"list": [{"name": "Loopback", "IP": "127.0.0.1", "delay": ""},
                 {"name": "Loopback v6", "IP": "::1", "delay": "5 ms"}]}

# Over 10,240 bytes of reply, with the characters a script literal must escape.
LARGE = {"list": [{"name": f"服务器 {i} \"quoted\" back\\slash \u2028 line ' apostrophe", "IP": f"2001:db8::{i:x}",
                   "delay": ""} for i in range(300)]}


class WindowAndBridge(AppTestCase):
    @classmethod
    def prepare_data(cls, folder: Path) -> None:
        (folder / "list.json").write_text(json.dumps(LIST, ensure_ascii=False))
        (folder / "large.json").write_text(json.dumps(LARGE, ensure_ascii=False))
        cls.opened_links = cls.sandbox.record_opened_links()

    def test_page_loads_at_the_root_with_title_and_client_area(self):
        session = self.app.session
        self.assertEqual(session.url(), ROOT)
        self.assertEqual(session.title(), "Quorvane")
        self.assertEqual(session.execute("return [window.innerWidth, window.innerHeight];"), [1025, 665])
        # The page's own background only: the web view paints nothing behind it.
        self.assertEqual(session.execute("return getComputedStyle(document.documentElement).backgroundColor;"),
                         "rgba(0, 0, 0, 0)")
        wait_until(lambda: session.execute("return document.querySelector('#app')?.childElementCount > 0;"),
                   "the front end to mount")
        self.sandbox.screenshot("window.png")

    def test_each_request_gets_its_exact_reply_through_the_bridge(self):
        cases = [
            ("get_records", {"params": {"path": "./list.json"}},
             (True, {"list": [{"IP": "127.0.0.1", "delay": "", "name": "Loopback"},
                              {"IP": "::1", "delay": "5 ms", "name": "Loopback v6"}]})),
            ("get_records", {"params": {"path": "./large.json"}},
             (True, {"list": [{"IP": r["IP"], "delay": r["delay"], "name": r["name"]} for r in LARGE["list"]]})),
            ("get_records", {}, (False, "invalid args `params` for command `get_records`: "
                                        "command get_records missing required key params")),
            ("x", {}, (False, "command x not found")),
            ("pings ", {"address": "127.0.0.1"}, (False, "command pings  not found")),
            ("pings", {}, (False, "invalid args `address` for command `pings`: "
                                  "command pings missing required key address")),
            ("pings", {"address": 5}, (False, "invalid args `address` for command `pings`: "
                                              "invalid type: integer `5`, expected a string")),
            ("pings", {"address": "localhost"}, (False, "Invalid IP address")),
            ("plugin:fs|read", {}, (False, "plugin fs not found")),
            ("module", {"__module": "Dialog", "message": {"cmd": "saveDialog", "options": {}}},
             (False, "`Dialog.saveDialog` is not on the allow-list of this application")),
            ("module", {"__module": "Shell", "message": {"cmd": "open", "path": "https://example.org/"}},
             (False, "`Shell.open` is not on the allow-list of this application")),
            ("check_dns_pollution", {"domain": None},
             (False, "invalid args `domain` for command `check_dns_pollution`: "
                     "invalid type: null, expected a string")),
        ]
        for cmd, args, expected in cases:
            with self.subTest(cmd=cmd, args=args):
                self.assertEqual(self.app.invoke(cmd, args), expected)

    def test_a_loopback_probe_answers_whole_milliseconds(self):
        ok, value = self.app.invoke("pings", {"address": "127.0.0.1"})
        self.assertTrue(ok, value)
        self.assertIsInstance(value, int)
        self.assertGreaterEqual(value, 0)
        self.assertLess(value, 2000)  # answered within the probe's 2 s limit

    def test_a_text_that_is_no_request_is_reported_on_the_console(self):
        session = self.app.session
        session.execute("window.__errors = []; console.error = (text) => window.__errors.push(text);")
        self.app.post_text('{"cmd": "x"')
        errors = wait_until(lambda: session.execute("return window.__errors;"), "the console error")
        self.assertEqual(len(errors), 1)
        self.assertIsInstance(errors[0], str)

    def test_the_web_view_never_leaves_the_page(self):
        session = self.app.session
        session.execute("""
            for (const [href, target] of [["https://example.org/", ""], ["ftp://example.org/", "_blank"],
                                          ["mailto:a", "_blank"]]) {
              const link = Object.assign(document.createElement("a"), { href, target, textContent: href });
              document.body.append(link);
              link.click();
              link.remove();
            }
            window.open("https://example.org/");
            location.href = "https://example.org/";""")
        self.app.wait_for_page()
        self.assertEqual(session.url(), ROOT)

    def test_links_for_a_new_window_reach_the_system_opener(self):
        session = self.app.session
        session.execute("""
            window.__errors = [];
            window.addEventListener("error", (event) => window.__errors.push(event.message));
            const box = Object.assign(document.createElement("div"), { id: "links" });
            box.style.cssText = "position: fixed; top: 0; left: 0; z-index: 2147483647; background: white;";
            box.innerHTML = `
              <svg width="40" height="40"><a href="https://example.org/svg" target="_blank">
                <rect id="svg-link" width="40" height="40" fill="red"/></a></svg>
              <a id="upper-case" href="https://example.org/upper-case" target="_BLANK">upper case</a>
              <a id="kelvin" href="https://example.org/kelvin" target="_blan\u212a">kelvin sign</a>
              <a id="self" href="https://example.org/self" target="_self">self</a>`;
            document.body.append(box);
            document.getElementById("kelvin").click();
            document.getElementById("self").click();""")
        for css in ("#svg-link", "#upper-case"):
            session.click(session.find(css))
        wait_until(lambda: self.opened_links.exists() and len(self.opened_links.read_text().splitlines()) >= 2,
                   "both links at the opener")
        session.execute("document.getElementById('links').remove();")
        self.assertEqual(sorted(self.opened_links.read_text().splitlines()),
                         ["https://example.org/svg", "https://example.org/upper-case"])
        self.assertEqual(session.execute("return window.__errors;"), [])
        self.assertEqual(session.url(), ROOT)

    def test_the_page_cannot_close_the_window(self):
        session = self.app.session
        session.execute("window.close();")
        # The bridge answers after the close request has reached the shell: same channel, later message.
        self.assertEqual(self.app.invoke("x"), (False, "command x not found"))
        self.assertEqual(session.title(), "Quorvane")
        self.assertFalse(self.app.exit_file.exists())

    def test_downloads_land_in_the_download_folder_without_overwriting(self):
        downloads = self.app.home / "Downloads"
        names = ["测速结果.csv", "测速结果 (1).csv"]
        for started in range(len(names)):
            # The web view drops a download that is still being set up when the next click comes.
            wait_until(lambda: all((downloads / name).exists() for name in names[:started]),
                       "the previous download to start")
            self.app.session.execute("""
                const blob = new Blob(["name,IP\\nLoopback,127.0.0.1"], { type: "text/csv;charset=utf-8" });
                const link = Object.assign(document.createElement("a"),
                                           { href: URL.createObjectURL(blob), download: "测速结果.csv" });
                document.body.append(link);
                link.click();
                link.remove();""")
        wait_until(lambda: all((downloads / name).exists() and (downloads / name).stat().st_size > 0
                               for name in names), "both downloads")
        for name in names:
            self.assertEqual((downloads / name).read_text(encoding="utf-8"), "name,IP\nLoopback,127.0.0.1")

    def test_zz_a_reload_at_a_route_serves_the_entry_page(self):  # last: it replaces the document
        session = self.app.session
        session.navigate(ROOT + "settings")
        self.app.wait_for_page()
        self.assertEqual(session.url(), ROOT + "settings")
        self.assertEqual(session.title(), "Quorvane")
        self.assertTrue(session.execute("return document.getElementById('app') !== null;"))
        self.assertIn("Asset `settings` not found; fallback to settings.html\n", self.app.stderr())


class Lifecycle(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        cls.sandbox = Sandbox()

    @classmethod
    def tearDownClass(cls) -> None:
        cls.sandbox.close()

    def test_closing_ends_with_0_while_a_task_is_still_running(self):
        data = self.sandbox.root / "blocked"
        data.mkdir()
        os.mkfifo(data / "never-written.json")  # the list read blocks on it for good
        app = App(self.sandbox, data)
        app.session.execute("window.__quorvanePost({cmd: 'get_records', callback: 1, error: 2, "
                            "params: {path: './never-written.json'}});")
        self.assertEqual(app.close(), 0)

    def test_local_storage_survives_a_restart(self):
        first = App(self.sandbox, home="returning-user")
        first.session.execute("localStorage.setItem('e2e', 'kept');")
        self.assertEqual(first.close(), 0)
        second = App(self.sandbox, home="returning-user")
        self.assertEqual(second.session.execute("return localStorage.getItem('e2e');"), "kept")
        self.assertEqual(second.close(), 0)
        self.assertTrue((self.sandbox.home("returning-user") / "data" / "io.quorvane").is_dir())

    def test_the_open_file_dialog_carries_the_application_name_and_id(self):
        app = App(self.sandbox, home="dialog-user")
        pid = wait_until(lambda: app.pid_file.exists() and app.pid_file.read_text().strip(), "the program's pid")

        def windows() -> list[str]:
            return subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", pid], capture_output=True,
                                  text=True, timeout=30, env=self.sandbox.environment()).stdout.split()

        main = wait_until(windows, "the main window")
        app.session.execute("window.__quorvanePost({cmd: 'module', callback: 1, error: 2, __module: 'Dialog', "
                            "message: {cmd: 'openDialog', options: {}}});")
        dialog = wait_until(lambda: [w for w in windows() if w not in main], "the open-file dialog")[0]
        properties = subprocess.run(["xprop", "-id", dialog, "-notype", "WM_NAME", "WM_CLASS"], check=True,
                                    capture_output=True, text=True, timeout=30, env=self.sandbox.environment()).stdout
        self.assertEqual(properties, 'WM_NAME = "Quorvane"\nWM_CLASS = "io.quorvane.Quorvane", "io.quorvane.Quorvane"\n')
        self.assertEqual(quorvane_e2e.close_box(self.sandbox.display, int(pid), only=int(dialog)), 1)  # cancels it
        wait_until(lambda: dialog not in windows(), "the dialog to close")
        self.assertEqual(app.close(), 0)

    def test_without_a_display_the_program_ends_with_101(self):
        run = subprocess.run([str(quorvane_e2e.product_binary())], capture_output=True, text=True, timeout=60,
                             env=self.sandbox.environment(display=False), cwd=self.sandbox.root)
        self.assertEqual(run.returncode, 101)
        self.assertTrue(run.stderr.startswith("error while running the WebKitGTK shell application: "),
                        run.stderr)


if __name__ == "__main__":
    quorvane_e2e.main()
