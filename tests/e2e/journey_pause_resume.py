"""Pause and resume across a restart: a large download is paused, the
program is left through "退出" in the user menu, started again, shows the
row paused with its progress, and on "全部下载" completes the file, which
matches the server's MD5."""
import hashlib
import os
import sqlite3
import vzharness as h

BIG = "大文件.iso"
SIZE = 48 * 1024 * 1024


def files_shown(app):
    return h.item_names(h.find(app, role="list", name="文件列表"))


def downloading_list(app):
    h.press(h.find(app, role="push button", name="传输列表"))
    h.click(h.find(h.find(app, role="list", name="导航"), role="list item", contains="正在下载"))
    return h.find(app, role="list", contains="正在下载")


def start_and_pause(target):
    app = h.app()
    h.poll(lambda: BIG in files_shown(app), 15, what="the big file listed")
    h.click(h.find(h.find(app, role="list", name="文件列表"), role="list item", name=BIG))
    h.press(h.find(app, role="push button", name="下载"))
    h.choose_folder(app, "请选择下载存储路径", target)
    rows = downloading_list(app)
    h.poll(lambda: BIG in h.item_names(rows), 10, what="the download row")
    return True


def pause_all():
    app = h.app()
    h.press(h.find(app, role="push button", name="全部暂停"))
    return True


def leave_through_user_menu():
    app = h.app()
    # the user menu: 切换账号, 退出
    h.popup_keys(app, lambda: h.click(h.find(app, role="label", name="demo")), "Down", "Return")
    return True


def paused_row_then_resume():
    app = h.app()
    rows = downloading_list(app)
    names = h.poll(lambda: h.item_names(rows) or None, 10, what="the restored download row")
    h.press(h.find(app, role="push button", name="全部下载"))
    return names


def downloaded_row(s):
    con = sqlite3.connect(s.userdb())
    try:
        return con.execute("select filesize, loadedsize, loadtype, filelocalpath from loadfile"
                           " where filename = ?", (BIG,)).fetchone()
    finally:
        con.close()


def journey_pause_resume(s):
    s.start_server()
    seed = os.path.join(s.root, BIG)
    with open(seed, "wb") as f:
        f.truncate(SIZE)  # sparse: quick to make
        f.seek(SIZE // 2)
        f.write(b"middle of the file")
    with open(seed, "rb") as f:
        want = hashlib.md5(f.read()).hexdigest()
    s.cli("upload", seed, "--to", "/")
    # each block of the download waits a little, so that a pause comes mid-file
    s.add_fault(path="/normalDownload", kind="delay", delayMs="150", count="0")
    target = os.path.join(s.root, "下载")
    os.makedirs(target)
    local = os.path.join(target, BIG)

    first = s.start_client("vizOzaz://demo%20demo123")
    h.ui(start_and_pause, target, timeout=60)
    blocks = lambda: len(s.requests("/normalDownload"))  # noqa: E731
    h.poll(lambda: blocks() >= 5, 20, what="some blocks downloaded")
    h.ui(pause_all)
    h.ui(leave_through_user_menu)
    code = s.wait_client_exit(first, timeout=20)
    h.check(code == 0, "the client ended with %s" % code)
    fetched = blocks()
    size, loaded, _, _ = downloaded_row(s)
    h.check(int(size) == SIZE, "the stored row has the file's size: %r" % size)
    h.check(0 < int(loaded) < SIZE, "the stored row has its progress: %r of %d" % (loaded, SIZE))
    h.check(not os.path.exists(local), "no half file in the target folder")

    s.start_client("vizOzaz://demo%20demo123")
    s.cli("--json", "ls", "/")  # the server is fine; clear the delay for the rest
    s.clear_faults()
    names = h.ui(paused_row_then_resume)
    h.check(names == [BIG], "the paused row came back: %r" % names)
    h.poll(lambda: os.path.isfile(local) and os.path.getsize(local) == SIZE, 60,
           what="the completed download on disk")
    with open(local, "rb") as f:
        h.check(hashlib.md5(f.read()).hexdigest() == want, "the download matches the server's MD5")
    resumed = blocks() - fetched
    h.check(resumed < SIZE // (1024 * 1024), "the resume fetched only the rest: %d blocks" % resumed)


if __name__ == "__main__":
    h.main(journey_pause_resume)
