"""A crash in the middle of transfers: an upload and a download run (each
block held back a little), the client is killed with SIGKILL, started again
with the same home, shows both rows back with their progress, and on
"全部上传" and "全部下载" finishes both byte-exact without sending a block the
server had already confirmed."""
import hashlib
import os
import signal
import sqlite3
import vzharness as h

UP = "上传源.bin"
DOWN = "下载源.bin"
SIZE = 24 * 1024 * 1024


def files_shown(app):
    return h.item_names(h.find(app, role="list", name="文件列表"))


def transfer_page(app, entry):
    h.press(h.find(app, role="push button", name="传输列表"))
    h.click(h.find(h.find(app, role="list", name="导航"), role="list item", contains=entry))


def start_both(up_path, target):
    app = h.app()
    h.poll(lambda: DOWN in files_shown(app), 15, what="the root listing")
    # the upload menu's first row is 上传文件
    h.popup_keys(app, lambda: h.press(h.find(app, role="push button", name="上传")), "Return")
    dialog = h.find(app, role="dialog", name="请选择文件")
    h.set_text(h.find(dialog, role="text", name="文件名称(N)："), '"%s"' % up_path)
    h.press(h.find(dialog, role="push button", name="打开(O)"))
    h.poll(lambda: not h.showing(dialog), 10, what="the file dialog to close")

    h.click(h.find(h.find(app, role="list", name="文件列表"), role="list item", name=DOWN))
    h.press(h.find(app, role="push button", name="下载"))
    h.choose_folder(app, "请选择下载存储路径", target)
    return True


def rows_back_then_resume_all():
    app = h.app()
    seen = {}
    for entry, count_text, button in (("正在上传", "正在上传1个文件", "全部上传"),
                                      ("正在下载", "正在下载1个文件", "全部下载")):
        transfer_page(app, entry)
        h.find(app, role="label", name=count_text, timeout=10)
        rows = h.find(app, role="list", contains=entry)
        seen[entry] = h.poll(lambda: h.item_names(rows) or None, 10, what="the restored row")
        h.press(h.find(app, role="push button", name=button))
    return seen


def stored_rows(s):
    path = s.userdb()
    if not path:
        return {}
    con = sqlite3.connect(path, timeout=5)
    try:
        return {r[0]: (int(r[1] or 0), int(r[2])) for r in con.execute(
            "select filename, loadedsize, loadtype from loadfile")}
    except sqlite3.Error:
        return {}
    finally:
        con.close()


def journey_crash_resume(s):
    s.start_server()
    seed = os.path.join(s.root, "seed")
    os.makedirs(seed)
    down_bytes = os.urandom(SIZE)
    up_bytes = os.urandom(SIZE)
    with open(os.path.join(seed, DOWN), "wb") as f:
        f.write(down_bytes)
    s.cli("upload", os.path.join(seed, DOWN), "--to", "/")
    local = os.path.join(s.root, "本地")
    target = os.path.join(s.root, "下载")
    os.makedirs(local)
    os.makedirs(target)
    up_path = os.path.join(local, UP)
    with open(up_path, "wb") as f:
        f.write(up_bytes)
    for path in ("/uploadEexcerpt", "/normalDownload"):
        # several blocks go at once: each held back long enough that the
        # kill finds both transfers half done
        s.add_fault(path=path, kind="delay", delayMs="2000", count="0")

    first = s.start_client("vizOzaz://demo%20demo123")
    h.ui(start_both, up_path, target, timeout=60)
    # Both rows are in the database with some progress (written every few
    # seconds while they run): then the kill.
    h.poll(lambda: (lambda rows: rows if len(rows) == 2 and all(
        loaded >= 3 * 1024 * 1024 for loaded, _ in rows.values()) else None)(stored_rows(s)),
        40, what="both rows stored with their progress")
    os.killpg(first.pid, signal.SIGKILL)
    first.wait(10)
    rows = stored_rows(s)
    h.check(set(rows) == {UP, DOWN}, "both rows are stored: %r" % rows)
    h.check(all(0 < loaded < SIZE for loaded, _ in rows.values()),
            "with their progress: %r" % rows)
    h.check(rows[UP][1] == 5 and rows[DOWN][1] == 6, "stored paused: %r" % rows)
    h.check(not os.path.exists(os.path.join(target, DOWN)), "no half file in the target folder")

    up_md5 = hashlib.md5(up_bytes).hexdigest()
    block = lambda e: e.get("fields", {}).get("excerptNO")  # noqa: E731
    confirmed = {block(e) for e in s.requests("/uploadEexcerpt")
                 if e.get("fields", {}).get("md5") == up_md5 and e.get("status") == 200}
    h.check(confirmed, "some blocks of the upload were confirmed before the kill")
    s.clear_faults()
    before = len(s.requests())

    s.start_client("vizOzaz://demo%20demo123")
    seen = h.ui(rows_back_then_resume_all, timeout=60)
    h.check(seen == {"正在上传": [UP], "正在下载": [DOWN]}, "the rows came back: %r" % seen)

    down_path = os.path.join(target, DOWN)
    h.poll(lambda: os.path.isfile(down_path) and os.path.getsize(down_path) == SIZE, 90,
           what="the finished download")
    with open(down_path, "rb") as f:
        h.check(f.read() == down_bytes, "the download is byte-exact")
    root = h.poll(lambda: (lambda r: r if UP in r else None)(s.ls("/")), 90,
                  what="the finished upload on the server")
    h.check(root[UP]["size"] == SIZE, "the upload has its size")
    h.check(root[UP]["md5"] == up_md5, "the upload is byte-exact")
    h.check(not any(name.startswith("上传源(") for name in root), "one entry: %r" % sorted(root))
    resent = [block(e) for e in s.requests()[before:]
              if e.get("path", "").endswith("/uploadEexcerpt") and block(e) in confirmed]
    h.check(not resent, "no confirmed block sent again: %r" % resent)


if __name__ == "__main__":
    h.main(journey_crash_resume)
