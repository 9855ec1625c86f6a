"""First start: the login dialog, a wrong password, then the right one."""
import vzharness as h


def wrong_then_right():
    app = h.app()
    user = h.find(app, role="text", name="用户名", timeout=20)
    password = h.find(app, role="password text")
    h.set_text(user, "demo")
    h.set_text(password, "wrong-password")
    h.press(h.find(app, role="push button", name="登录"))
    message = h.find(app, role="label", contains="密码", timeout=15)
    shown = message.name
    h.set_text(password, "demo123")
    h.press(h.find(app, role="push button", name="登录"))
    return shown


def journey_login(s):
    s.start_server()
    s.cli("mkdir", "/旅程文件夹")
    client = s.start_client()
    shown = h.ui(wrong_then_right)
    h.check("密码" in shown, "wrong password message: %r" % shown)
    logins = s.requests("doLogin")
    h.check(len(logins) >= 2, "two logins crossed the wire: %d" % len(logins))
    for entry in logins:
        h.check("wrong-password" not in entry.get("query", ""), "password in a URL")

    def main_window_lists_root():
        app = h.app()
        h.find(app, name="旅程文件夹", timeout=20)
        return True
    h.ui(main_window_lists_root)
    del client


if __name__ == "__main__":
    h.main(journey_login)
