"""Helpers for the front-end frame tests: page queries and real key and text input through WebDriver."""

import json

from quorvane_e2e import Session, wait_until

ROOT = "quorvane://localhost/"
CONTROL = "\ue009"
BACKSPACE = "\ue003"

# The notices on screen, top to bottom (the newest stands above the older ones).
NOTICES = "return [...document.querySelectorAll('.Toastify__toast')].map((t) => t.innerText.trim());"


def settings(session: Session) -> dict | None:
    text = session.execute("return localStorage.getItem('settings');")
    return None if text is None else json.loads(text)


def wait_for_frame(session: Session) -> None:
    """Until the menu has its four entries (the icon set has loaded)."""
    wait_until(lambda: session.execute("return document.querySelectorAll('.n-menu-item').length === 4;"),
               "the menu entries")


def press_ctrl(session: Session, key: str, times: int = 1) -> None:
    """Presses Ctrl with `key` as real key events, `times` times."""
    keys = [{"type": "keyDown", "value": CONTROL}]
    for _ in range(times):
        keys += [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]
    keys.append({"type": "keyUp", "value": CONTROL})
    session._call("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": keys}]})


def type_into(session: Session, css: str, text: str) -> None:
    """Replaces the field's text by typing, as a user would (select all, delete, type)."""
    element = session.find(css)
    session.click(element)
    press_ctrl(session, "a")
    session._call("POST", f"/element/{element}/value", {"text": BACKSPACE + text})


def navigate_by_menu(session: Session, label: str) -> None:
    items = session.execute("return [...document.querySelectorAll('.n-menu-item-content-header')]"
                            ".map((e) => e.innerText);")
    session.click(session.find(f".n-menu-item:nth-child({items.index(label) + 1}) .n-menu-item-content"))
