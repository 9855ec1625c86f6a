"""File operations: a new folder, a rename, copy and paste into another
folder, delete, restore from the recycle bin, then emptying the bin, which
asks for the login password."""
import os
import vzharness as h

# Typed with xdotool, which cannot type Chinese into the program.
NEW_FOLDER = "plans-2026"


def files_shown(app):
    return h.item_names(h.find(app, role="list", name="文件列表"))


def wait_files(app, pred, what):
    return h.poll(lambda: pred(files_shown(app)), 15, what=what)


def entry(app, name):
    return h.find(h.find(app, role="list", name="文件列表"), role="list item", name=name)


def edit_name(text):
    """Types a name into the name editor open on a list row and ends it with Return.

    Typed key by key, as a person does: each key stroke must add to the name.

    The editor is not on the accessibility bus; it has the keyboard when the
    window had it before the editor opened (a click in the window gives it).
    """
    h.key("ctrl+a")
    h.xdotool("type", "--delay", "40", text)
    h.key("Return")


def new_folder_and_rename():
    app = h.app()
    wait_files(app, lambda names: "报告.txt" in names and "归档" in names, "the root listing")
    h.focus_window_of(h.find(app, role="list", name="文件列表"))
    h.press(h.find(app, role="push button", name="新建"))
    h.find(h.find(app, role="list", name="文件列表"), role="list item", name="新建文件夹")
    edit_name(NEW_FOLDER)
    wait_files(app, lambda names: NEW_FOLDER in names, "the new folder in the list")
    # F2 on the selected file renames it; the editor holds the name without its type
    h.click(entry(app, "报告.txt"))
    h.key("F2")
    edit_name("summary")
    return wait_files(app, lambda names: "summary.txt" in names and "报告.txt" not in names and names,
                      "the renamed file")


def copy_into_folder():
    app = h.app()
    h.click(entry(app, "summary.txt"))
    h.key("ctrl+c")
    h.click(entry(app, "归档"), double=True)
    wait_files(app, lambda names: "旧文件.txt" in names, "the folder 归档")
    h.click(entry(app, "旧文件.txt"))
    h.key("ctrl+v")
    names = wait_files(app, lambda names: "summary.txt" in names and names, "the pasted copy in 归档")
    h.click(h.find(h.find(app, role="list", name="路径"), role="list item", name="我的网盘"))
    wait_files(app, lambda names: NEW_FOLDER in names, "the root again")
    return names


def delete_new_folder():
    app = h.app()
    h.click(entry(app, NEW_FOLDER))
    h.press(h.find(app, role="push button", name="删除"))
    question = h.prompt(app, "回收站", "删除")
    return question, wait_files(app, lambda names: NEW_FOLDER not in names and names,
                                "the deleted folder gone from the list")


def restore_from_bin():
    app = h.app()
    h.press(h.find(app, role="push button", name="回收站"))
    wait_files(app, lambda names: NEW_FOLDER in names, "the folder in the recycle bin")
    h.click(entry(app, NEW_FOLDER))
    h.press(h.find(app, role="push button", name="还原"))
    h.prompt(app, "确定还原所选的文件", "确定")
    done = h.prompt(app, "还原成功", "确定")
    wait_files(app, lambda names: NEW_FOLDER not in names, "the restored folder gone from the bin")
    return done


def delete_copy_and_empty_bin():
    app = h.app()
    h.click(h.find(app, role="list item", name="全部文件"))
    wait_files(app, lambda names: NEW_FOLDER in names and "summary.txt" in names, "all files")
    h.click(entry(app, "summary.txt"))
    h.press(h.find(app, role="push button", name="删除"))
    h.prompt(app, "回收站", "删除")
    wait_files(app, lambda names: "summary.txt" not in names, "the deleted file gone from the list")
    h.press(h.find(app, role="push button", name="回收站"))
    wait_files(app, lambda names: names == ["summary.txt"], "the file alone in the recycle bin")
    h.press(h.find(app, role="push button", name="清空回收站"))
    h.prompt(app, "确定清空回收站", "确定", wait_closed=False)
    password = h.find(app, role="password text", name="登录密码")
    h.set_text(password, "not-the-password")
    h.press(h.find(app, role="push button", name="确认清空"))
    wrong = h.find(app, role="label", name="密码错误！").name
    h.set_text(password, "demo123")
    h.press(h.find(app, role="push button", name="确认清空"))
    h.poll(lambda: not h.showing(password), 10, what="the password dialog to close")
    wait_files(app, lambda names: names == [], "an empty recycle bin")
    return wrong


def journey_fileops(s):
    s.start_server()
    s.cli("mkdir", "/归档")
    seed = os.path.join(s.root, "seed")
    os.makedirs(seed)
    for name, text in (("报告.txt", "quarterly report\n"), ("旧文件.txt", "old\n")):
        with open(os.path.join(seed, name), "w") as f:
            f.write(text)
    s.cli("upload", os.path.join(seed, "报告.txt"), "--to", "/")
    s.cli("upload", os.path.join(seed, "旧文件.txt"), "--to", "/归档")
    report_md5 = s.ls("/")["报告.txt"]["md5"]
    s.start_client("vizOzaz://demo%20demo123")

    h.ui(new_folder_and_rename)
    root = s.ls("/")
    h.check(NEW_FOLDER in root and root[NEW_FOLDER]["type"] == "dir", "server has the new folder: %r" % list(root))
    h.check("报告.txt" not in root and "summary.txt" in root, "server renamed the file: %r" % list(root))
    h.check(root["summary.txt"]["md5"] == report_md5, "the renamed file kept its content")

    h.ui(copy_into_folder)
    archive = s.ls("/归档")
    h.check(set(archive) == {"旧文件.txt", "summary.txt"}, "server has the copy in 归档: %r" % list(archive))
    h.check(archive["summary.txt"]["md5"] == report_md5, "the copy has the same content")
    h.check("summary.txt" in s.ls("/"), "a copy left the original in place")

    question, names = h.ui(delete_new_folder)
    h.check("确定要删除" in question, "delete question: %r" % question)
    h.check(NEW_FOLDER not in s.ls("/") and NEW_FOLDER in s.ls(recycle=True), "server moved the folder to the bin")

    done = h.ui(restore_from_bin)
    h.check(done == "目录还原成功！", "restore message: %r" % done)
    h.check(NEW_FOLDER in s.ls("/") and NEW_FOLDER not in s.ls(recycle=True), "server restored the folder")

    wrong = h.ui(delete_copy_and_empty_bin, timeout=90)
    h.check(wrong == "密码错误！", "wrong password message: %r" % wrong)
    h.check(s.ls(recycle=True) == {}, "server's recycle bin is empty: %r" % list(s.ls(recycle=True)))
    h.check(set(s.ls("/")) == {"我的资源", "归档", NEW_FOLDER}, "root after emptying the bin: %r" % list(s.ls("/")))
    checks = s.requests("checkBeforeClearing")
    h.check(len(checks) >= 2, "both passwords were checked by the server: %d" % len(checks))
    for e in s.requests():
        h.check("demo123" not in e.get("query", "") and "not-the-password" not in e.get("query", ""),
                "a password in a URL: %r" % e.get("path"))


if __name__ == "__main__":
    h.main(journey_fileops)
