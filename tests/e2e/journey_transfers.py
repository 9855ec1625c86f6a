"""Transfers: several files uploaded through the file dialog, one of them
instantly because the server already has its content; a local folder tree
uploaded through the folder dialog; a folder downloaded into a folder chosen
in the folder dialog. Every file arrives byte-exact."""
import hashlib
import os
import vzharness as h

UPLOADS = ("上传一.txt", "副本.bin", "上传二.dat")


def md5(path):
    with open(path, "rb") as f:
        return hashlib.md5(f.read()).hexdigest()


def files_shown(app):
    return h.item_names(h.find(app, role="list", name="文件列表"))


def wait_files(app, pred, what, timeout=15):
    return h.poll(lambda: pred(files_shown(app)), timeout, what=what)


def upload_through_dialog(paths):
    app = h.app()
    wait_files(app, lambda names: "资料" in names, "the root listing")
    # the upload menu's first row is 上传文件
    h.popup_keys(app, lambda: h.press(h.find(app, role="push button", name="上传")), "Return")
    dialog = h.find(app, role="dialog", name="请选择文件")
    h.set_text(h.find(dialog, role="text", name="文件名称(N)："),
               " ".join('"%s"' % p for p in paths))
    h.press(h.find(dialog, role="push button", name="打开(O)"))
    h.poll(lambda: not h.showing(dialog), 10, what="the file dialog to close")
    return wait_files(app, lambda names: all(n in names for n in UPLOADS) and names,
                      "the uploaded files listed", timeout=40)


def upload_folder_through_dialog(path):
    app = h.app()
    wait_files(app, lambda names: "资料" in names, "the root listing")
    # the upload menu's second row is 上传文件夹
    h.popup_keys(app, lambda: h.press(h.find(app, role="push button", name="上传")),
                 "Down", "Return")
    h.choose_folder(app, "请选择文件夹", path)
    name = os.path.basename(path)
    return wait_files(app, lambda names: name in names and names, "the uploaded folder listed",
                      timeout=40)


def download_folder(target):
    app = h.app()
    wait_files(app, lambda names: "资料" in names, "the root listing")
    h.click(h.find(h.find(app, role="list", name="文件列表"), role="list item", name="资料"))
    h.press(h.find(app, role="push button", name="下载"))
    h.choose_folder(app, "请选择下载存储路径", target)
    # the finished rows on the transfer page
    h.press(h.find(app, role="push button", name="传输列表"))
    h.click(h.find(h.find(app, role="list", name="导航"), role="list item", contains="传输完成"))
    finished = h.find(app, role="list", contains="共传输完成")
    return h.poll(lambda: (lambda names: names if {"报表.xlsx", "明细.csv"} <= set(names) else None)(
        h.item_names(finished)), 40, what="the downloaded files on the finished page")


def journey_transfers(s):
    s.start_server()
    seed = os.path.join(s.root, "seed")
    local = os.path.join(s.root, "本地")
    os.makedirs(os.path.join(seed, "资料", "子目录"))
    os.makedirs(local)
    blobs = {
        "资料/报表.xlsx": os.urandom(2_500_000),
        "资料/子目录/明细.csv": b"a,b\n1,2\n" * 5000,
        "资料/空.txt": b"",
        "原件.bin": os.urandom(700_000),
    }
    for rel, data in blobs.items():
        with open(os.path.join(seed, rel), "wb") as f:
            f.write(data)
    s.cli("upload", os.path.join(seed, "资料"), "--to", "/")
    s.cli("mkdir", "/已有")
    s.cli("upload", os.path.join(seed, "原件.bin"), "--to", "/已有")

    uploads = {
        "上传一.txt": "第一个文件\n".encode() * 20000,
        "副本.bin": blobs["原件.bin"],          # the server has this content already
        "上传二.dat": os.urandom(3_300_000),
    }
    paths = []
    for name, data in uploads.items():
        path = os.path.join(local, name)
        with open(path, "wb") as f:
            f.write(data)
        paths.append(path)

    s.start_client("vizOzaz://demo%20demo123")
    before = len(s.requests())
    h.ui(upload_through_dialog, paths, timeout=90)
    root = h.poll(lambda: (lambda r: r if all(n in r for n in UPLOADS) else None)(s.ls("/")), 30,
                  what="the uploads on the server")
    for name, data in uploads.items():
        h.check(root[name]["size"] == len(data), "%s has its size on the server" % name)
        h.check(root[name]["md5"] == hashlib.md5(data).hexdigest(), "%s has its content" % name)
    blocks = [e for e in s.requests()[before:] if e.get("path", "").endswith("/uploadEexcerpt")]
    block_md5s = {e.get("fields", {}).get("md5") for e in blocks}
    h.check(blocks, "the other files were uploaded in blocks")
    h.check(hashlib.md5(uploads["副本.bin"]).hexdigest() not in block_md5s,
            "no block was uploaded for the file the server already had: %r" % block_md5s)

    # A folder tree through "上传文件夹": the same tree on the server.
    album = {
        "相册/封面.png": os.urandom(300_000),
        "相册/2024/春.jpg": os.urandom(1_500_000),
        "相册/2024/夏/海边.jpg": b"sea" * 1000,
    }
    for rel, data in album.items():
        os.makedirs(os.path.dirname(os.path.join(local, rel)), exist_ok=True)
        with open(os.path.join(local, rel), "wb") as f:
            f.write(data)
    os.makedirs(os.path.join(local, "相册", "空"))
    h.ui(upload_folder_through_dialog, os.path.join(local, "相册"), timeout=90)
    for rel, data in album.items():
        folder, name = os.path.split(rel)
        entries = h.poll(lambda: (lambda e: e if name in e else None)(s.ls("/" + folder)), 30,
                         what="%s on the server" % rel)
        h.check(entries[name]["size"] == len(data), "%s has its size on the server" % rel)
        h.check(entries[name]["md5"] == hashlib.md5(data).hexdigest(), "%s has its content" % rel)
    h.check(set(s.ls("/相册")) == {"2024", "空", "封面.png"},
            "the folder's entries, the empty one included: %r" % sorted(s.ls("/相册")))
    h.check(list(s.ls("/")).count("相册") == 1, "one folder of that name")

    target = os.path.join(s.root, "下载到这里")
    os.makedirs(target)
    h.ui(download_folder, target, timeout=90)
    for rel, data in blobs.items():
        if not rel.startswith("资料/"):
            continue
        path = os.path.join(target, rel)
        h.poll(lambda: os.path.isfile(path) and os.path.getsize(path) == len(data), 30,
               what="%s on disk" % rel)
        with open(path, "rb") as f:
            h.check(f.read() == data, "%s is byte-exact" % rel)
    on_disk = sorted(os.path.relpath(os.path.join(d, n), target)
                     for d, _, names in os.walk(target) for n in names)
    h.check(on_disk == sorted(r for r in blobs if r.startswith("资料/")),
            "exactly the folder's files, no temporary ones: %r" % on_disk)


if __name__ == "__main__":
    h.main(journey_transfers)
