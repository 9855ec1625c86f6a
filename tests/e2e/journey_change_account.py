"""Change of account: "切换账号" in the user menu, the login dialog, the second
user's drive; then back to the first user and the first user's drive."""
import glob
import os
import vzharness as h


def files_shown(app):
    return h.item_names(h.find(app, role="list", name="文件列表"))


def switch_to(current, user, password, expect):
    app = h.app()
    h.poll(lambda: files_shown(app), 15, what="a listed drive")
    # the user menu: 切换账号, 退出
    h.popup_keys(app, lambda: h.click(h.find(app, role="label", name=current)), "Return")
    name = h.find(app, role="text", name="用户名", timeout=15)
    h.set_text(name, user)
    h.set_text(h.find(app, role="password text"), password)
    h.press(h.find(app, role="push button", name="登录"))
    names = h.poll(lambda: (lambda n: n if expect in n else None)(files_shown(app)), 20,
                   what="the drive of %s" % user)
    shown_user = h.find(app, role="label", name=user, timeout=5).name
    return names, shown_user


def journey_change_account(s):
    s.start_server(users=(("demo", "demo123"), ("bob", "bob456")))
    s.cli("mkdir", "/演示资料")
    s.cli("mkdir", "/鲍勃的项目", user="bob", password="bob456")
    s.start_client("vizOzaz://demo%20demo123")

    names, shown = h.ui(switch_to, "demo", "bob", "bob456", "鲍勃的项目")
    h.check("演示资料" not in names, "bob sees demo's files: %r" % names)
    h.check(shown == "bob", "the user shown: %r" % shown)
    logins = [e for e in s.requests("doLogin") if e.get("status") == 200]
    h.check(any("bob" in (e.get("body", "") + e.get("query", "")) for e in logins),
            "bob logged in at the server")
    listed_as_bob = [e for e in s.requests() if e.get("account") == "bob"]
    h.check(listed_as_bob, "requests went out in bob's session")

    names, shown = h.ui(switch_to, "bob", "demo", "demo123", "演示资料")
    h.check("鲍勃的项目" not in names, "demo sees bob's files: %r" % names)
    h.check(shown == "demo", "the user shown: %r" % shown)
    dbs = glob.glob(os.path.join(s.home, "library", "VizOzaz", "*", "userdb.db"))
    h.check(len(dbs) == 2, "each account has its own database: %r" % dbs)


if __name__ == "__main__":
    h.main(journey_change_account)
