"""Under a Wayland compositor (a headless Weston, no X display for the
client): the client logs in through its dialog, lists and searches the
drive, and uploads files through the file dialog. Driven through
accessibility only, which works the same on Wayland."""
import os
import shutil
import subprocess
import vzharness as h

UPLOADS = ("上传一.txt", "上传二.bin")


def start_weston(s):
    h.check(shutil.which("weston"), "weston is missing: run scripts/install-deps")
    runtime = os.path.join(s.root, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    socket = "vz-wayland"
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
    log = open(os.path.join(s.root, "weston.log"), "w")
    proc = subprocess.Popen(["weston", "--backend=headless-backend.so", "--socket=" + socket,
                             "--idle-time=0", "--width=1280", "--height=800"],
                            env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    s.helpers.append(proc)
    h.poll(lambda: proc.poll() is None and os.path.exists(os.path.join(runtime, socket)),
           20, what="weston's socket")
    return socket


def files_shown(app):
    return h.item_names(h.find(app, role="list", name="文件列表"))


def wait_files(app, pred, what, timeout=20):
    return h.poll(lambda: pred(files_shown(app)), timeout, what=what)


def log_in():
    app = h.app(timeout=30)
    h.set_text(h.find(app, role="text", name="用户名", timeout=30), "demo")
    h.set_text(h.find(app, role="password text"), "demo123")
    h.press(h.find(app, role="push button", name="登录"))
    return True


def browse():
    app = h.app()
    wait_files(app, lambda names: {"资料", "计划书.docx"} <= set(names), "the root listing")
    h.set_text(h.find(app, role="text", name="搜索文件名"), "计划")
    h.press(h.find(app, role="push button", name="搜索"))
    return wait_files(app, lambda names: names if names == ["计划书.docx"] else None,
                      "the search result")


def upload(paths):
    app = h.app()
    # the upload menu's entries are actions of the button too (no keys here)
    h.do_action(h.find(app, role="push button", name="上传"), "上传文件")
    dialog = h.find(app, role="dialog", name="请选择文件")
    h.set_text(h.find(dialog, role="text", name="文件名称(N)："),
               " ".join('"%s"' % p for p in paths))
    h.press(h.find(dialog, role="push button", name="打开(O)"))
    h.poll(lambda: not h.showing(dialog), 10, what="the file dialog to close")
    return True


def journey_wayland(s):
    s.start_server()
    seed = os.path.join(s.root, "seed")
    os.makedirs(seed)
    s.cli("mkdir", "/资料")
    plan = os.path.join(seed, "计划书.docx")
    with open(plan, "w") as f:
        f.write("plan")
    s.cli("upload", plan, "--to", "/")

    socket = start_weston(s)
    env = s.client_env()
    env.pop("DISPLAY", None)  # nothing to fall back on: Wayland or nothing
    env.update(QT_QPA_PLATFORM="wayland", WAYLAND_DISPLAY=socket)
    client = s.start_client(wait_window=False, env=env)

    h.ui(log_in, timeout=90)
    h.check(client.poll() is None, "the client ended after the login")
    with open("/proc/%d/maps" % client.pid) as f:
        maps = f.read()
    h.check("libwayland-client" in maps, "the client does not speak Wayland")
    h.check("libqwayland" in maps, "the client did not load the Wayland platform")

    found = h.ui(browse, timeout=90)
    h.check(found == ["计划书.docx"], "search result: %r" % found)

    local = os.path.join(s.root, "本地")
    os.makedirs(local)
    blobs = {"上传一.txt": "第一个文件\n".encode() * 20000, "上传二.bin": os.urandom(1_500_000)}
    paths = []
    for name, data in blobs.items():
        path = os.path.join(local, name)
        with open(path, "wb") as f:
            f.write(data)
        paths.append(path)
    h.ui(upload, paths, timeout=90)
    h.poll(lambda: set(UPLOADS) <= set(s.ls("/")), 40, what="the uploads on the server")
    back = os.path.join(s.root, "回来")
    os.makedirs(back)
    for name, data in blobs.items():
        s.cli("download", "/" + name, "--to", back)
        with open(os.path.join(back, name), "rb") as f:
            h.check(f.read() == data, "%s arrived changed" % name)


if __name__ == "__main__":
    h.main(journey_wayland)
