"""Desktop lock: with "自动锁屏设置：当电脑锁定时，网盘自动锁定" ticked in the
settings, the desktop's screen saver turning on locks the client; a wrong
password keeps it locked, the right one opens it again."""
import os
import sqlite3
import subprocess
import sys
import vzharness as h

LOCK_WITH_DESKTOP = "自动锁屏设置：当电脑锁定时，网盘自动锁定"


def tick_lock_with_desktop():
    app = h.app()
    h.find(app, role="list", name="文件列表", timeout=20)
    # the settings menu's first row is 设置
    h.popup_keys(app, lambda: h.press(h.find(app, role="push button", name="设置")), "Return")
    dialog = h.find(app, role="dialog", name="网盘设置")
    h.click(h.find(h.find(dialog, role="list", name="设置分类"), role="list item", name="安全"))
    box = h.find(dialog, role="check box", name=LOCK_WITH_DESKTOP)
    h.press(box)
    pa = h.atspi()
    h.poll(lambda: box.getState().contains(pa.STATE_CHECKED), 5, what="the box ticked")
    h.press(h.find(dialog, role="push button", name="应用"))
    h.press(h.find(dialog, role="push button", name="确定"))
    h.poll(lambda: not h.showing(dialog), 10, what="the settings dialog to close")
    return True


def locked_then_unlock():
    app = h.app()
    h.find(app, role="label", name="网盘已锁定", timeout=15)
    password = h.find(app, role="password text", name="密码")
    h.set_text(password, "wrong-password")
    h.press(h.find(app, role="push button", name="确定"))
    wrong = h.find(app, role="label", name="密码错误！").name
    still_locked = h.showing(password)
    h.set_text(password, "demo123")
    h.press(h.find(app, role="push button", name="确定"))
    h.poll(lambda: not h.showing(password), 10, what="the lock dialog to close")
    h.find(app, role="list", name="文件列表", timeout=10)
    return wrong, still_locked


def set_screen_saver(active):
    subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.ScreenSaver",
                    "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver.SetActive",
                    "boolean:%s" % ("true" if active else "false")],
                   check=True, capture_output=True, timeout=10)


def journey_desktop_lock(s):
    s.start_server()
    s.spawn([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                          "fake_screensaver.py")], ready_line="ready")
    s.start_client("vizOzaz://demo%20demo123")
    h.ui(tick_lock_with_desktop)
    con = sqlite3.connect(s.userdb())
    try:
        stored = con.execute("select value from settings where key = 'islockwithlockpc'").fetchall()
    finally:
        con.close()
    h.check(stored == [("1",)], "the setting is stored: %r" % stored)

    set_screen_saver(True)
    # (without a window manager the minimised main window stays mapped: not checked)
    wrong, still_locked = h.ui(locked_then_unlock)
    h.check(wrong == "密码错误！", "wrong password message: %r" % wrong)
    h.check(still_locked, "a wrong password unlocked the client")
    checks = [e for e in s.requests() if "wrong-password" in e.get("body", "")
              or "wrong-password" in e.get("query", "")]
    h.check(all(e.get("method") == "POST" and "wrong-password" not in e.get("query", "")
                for e in checks), "the password went in a URL")
    set_screen_saver(False)


if __name__ == "__main__":
    h.main(journey_desktop_lock)
