"""Drives the real vizozaz program from outside, as a person would.

A journey starts the local drive server and the client under the private
D-Bus session and X server that run-journey gives it, then talks to the
client through accessibility (AT-SPI) and xdotool, and checks what really
happened through vizozaz-cli, the server's request log and the files on disk.

AT-SPI lists only programs started before this process first asks the
registry, so every look at the interface runs in a forked child (`ui()`):
the parent never imports pyatspi.
"""

import glob
import json
import multiprocessing
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

CLIENT = os.environ.get("VZ_CLIENT", "")
SERVER = os.environ.get("VZ_DEVSERVER", "")
CLI = os.environ.get("VZ_CLI", "")


class JourneyError(AssertionError):
    pass


def check(cond, what):
    if not cond:
        raise JourneyError(what)


def poll(fn, timeout=10.0, interval=0.1, what="condition"):
    """Calls fn until it returns something truthy; returns that value."""
    deadline = time.monotonic() + timeout
    last_exc = None
    while time.monotonic() < deadline:
        try:
            value = fn()
            if value:
                return value
        except Exception as exc:  # the tree changes under us; try again
            last_exc = exc
        time.sleep(interval)
    raise JourneyError("timed out waiting for %s%s" % (what, " (%r)" % last_exc if last_exc else ""))


class Session:
    """Server, client processes and a private home for one journey."""

    def __init__(self, name):
        self.name = name
        self.root = tempfile.mkdtemp(prefix="vz-e2e-%s-" % name)
        self.home = os.path.join(self.root, "home")
        os.makedirs(self.home)
        self.server = None
        self.server_data = os.path.join(self.root, "server")
        self.request_log = os.path.join(self.root, "requests.jsonl")
        self.address = None
        self.clients = []
        self.helpers = []

    # -- server ---------------------------------------------------------
    def start_server(self, users=(("demo", "demo123"),), listen="127.0.0.1:0", extra=()):
        args = [SERVER, "--listen", listen, "--data", self.server_data, "--faults",
                "--quiet", "--request-log", self.request_log]
        for name, password in users:
            args += ["--user", "%s:%s" % (name, password)]
        args += list(extra)
        self.server = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                       text=True, start_new_session=True)
        line = self.server.stdout.readline().strip()
        check(line.startswith("listening on "), "server did not start: %r" % line)
        self.address = line[len("listening on "):]
        return self.address

    def stop_server(self):
        if self.server and self.server.poll() is None:
            self.server.send_signal(signal.SIGTERM)
            try:
                self.server.wait(10)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()

    def requests(self, path_part=None):
        """The server's request log entries, optionally those whose path has path_part."""
        out = []
        if os.path.exists(self.request_log):
            with open(self.request_log, encoding="utf-8") as f:
                for line in f:
                    line = line.strip()
                    if line:
                        entry = json.loads(line)
                        if path_part is None or path_part in entry.get("path", ""):
                            out.append(entry)
        return out

    def add_fault(self, **fields):
        """Adds a fault rule on the server (e.g. path=..., kind="delay", delayMs=...)."""
        import urllib.parse
        import urllib.request
        data = urllib.parse.urlencode(fields).encode()
        with urllib.request.urlopen(self.address + "/vizozaz/test/faults/add", data, timeout=10) as r:
            return json.loads(r.read().decode())

    def clear_faults(self):
        """Removes every fault rule on the server."""
        import urllib.request
        urllib.request.urlopen(self.address + "/vizozaz/test/faults/clear", b"", timeout=10).close()

    # -- command-line client ---------------------------------------------
    def cli(self, *args, user="demo", password="demo123", check_rc=True):
        env = dict(os.environ, HOME=os.path.join(self.root, "cli-home"),
                   VIZOZAZ_PASSWORD=password)
        os.makedirs(env["HOME"], exist_ok=True)
        proc = subprocess.run([CLI, "--server", self.address, "--user", user] + list(args),
                              env=env, capture_output=True, text=True, timeout=120)
        if check_rc:
            check(proc.returncode == 0, "vizozaz-cli %s failed (%d): %s" %
                  (" ".join(args), proc.returncode, proc.stderr.strip()))
        return proc

    def ls(self, path="/", recycle=False, user="demo", password="demo123"):
        """The server's entries of a folder (or the recycle bin) by name, through vizozaz-cli."""
        args = ["--json", "ls"] + (["--recycle"] if recycle else [path])
        out = json.loads(self.cli(*args, user=user, password=password).stdout)
        return {e["name"]: e for e in out["entries"]}

    def userdb(self, user="demo"):
        """Path of an account's database under the client's home."""
        import sqlite3
        found = glob.glob(os.path.join(self.home, "library", "VizOzaz", "*", "userdb.db"))
        if len(found) == 1:
            return found[0]
        for path in found:
            con = sqlite3.connect(path)
            try:
                names = [r[0] for r in con.execute("select name from users")]
            except sqlite3.Error:
                names = []
            finally:
                con.close()
            if user in names:
                return path
        return None

    def spawn(self, args, ready_line=None, env=None):
        """Starts a helper process ended with the session; waits for ready_line on its stdout."""
        proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                env=env, start_new_session=True)
        self.helpers.append(proc)
        if ready_line is not None:
            line = proc.stdout.readline().strip()
            check(line == ready_line, "%s did not start: %r" % (args[0], line))
        return proc

    # -- desktop client ----------------------------------------------------
    def client_env(self):
        env = dict(os.environ)
        runtime = os.path.join(self.root, "runtime")  # private, as a desktop session's is
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env.update(HOME=self.home, XDG_RUNTIME_DIR=runtime,
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
                   QT_QPA_PLATFORM="xcb", QT_QUICK_BACKEND="software",
                   QTWEBENGINE_DISABLE_SANDBOX="1", LANG="C.UTF-8")
        env.pop("VIZOZAZ_PASSWORD", None)
        return env

    def start_client(self, *args, wait_window=True, env=None):
        """Starts the client; by default waits until it shows a window.

        The accessibility bus comes up with the first ui() step, which must
        happen after the client's accessibility bridge exists (see
        reset_accessibility_bus), so a window is waited for first.
        """
        if not any(c.poll() is None for c in self.clients):
            # A running client would bring the bus straight back; a start
            # beside it (a hand-over) is watched through its exit code.
            reset_accessibility_bus()
        proc = subprocess.Popen([CLIENT, "--server", self.address] + list(args),
                                env=env or self.client_env(), stdout=subprocess.DEVNULL,
                                stderr=open(os.path.join(self.root, "client-%d.log" % len(self.clients)), "w"),
                                start_new_session=True)
        self.clients.append(proc)
        if wait_window:
            self.wait_window(proc)
        return proc

    def wait_window(self, proc, timeout=20):
        def shown():
            check(proc.poll() is None, "the client ended early with code %s" % proc.returncode)
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(proc.pid)],
                                 capture_output=True, text=True, timeout=10).stdout.split()
            return out
        return poll(shown, timeout, what="a window of the client")

    def wait_client_exit(self, proc, timeout=20):
        try:
            return proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise JourneyError("the client did not exit within %ss" % timeout)

    def close(self):
        for proc in self.clients + self.helpers:
            if proc.poll() is None:
                try:
                    os.killpg(proc.pid, signal.SIGTERM)
                    proc.wait(5)
                except Exception:
                    try:
                        os.killpg(proc.pid, signal.SIGKILL)
                    except Exception:
                        pass
        self.stop_server()
        shutil.rmtree(self.root, ignore_errors=True)


def _a11y_names():
    out = subprocess.run(["dbus-send", "--session", "--dest=org.freedesktop.DBus", "--print-reply",
                          "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"],
                         capture_output=True, text=True, timeout=10).stdout
    return out.count("org.a11y.")


def reset_accessibility_bus():
    """Stops the accessibility bus so that it starts anew on the next query.

    Qt 5.15 registers a program with the accessibility registry only when it
    sees the bus appear after its own start; a program started while the bus
    is up is never listed. Every client start therefore happens with the bus
    down, and the next ui() step brings it back (programs started earlier
    drop out of the tree then).
    """
    for pid in _own_accessibility_processes():
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    poll(lambda: _a11y_names() == 0, 10, what="the accessibility bus to stop")


def _own_accessibility_processes():
    """The accessibility bus processes of this journey's own D-Bus session.

    Journeys of other people may run on the same machine at the same time:
    ours are those started for this session's bus (they leave their parent,
    so they are told by their environment).
    """
    ours = os.environ.get("DBUS_SESSION_BUS_ADDRESS")
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/comm" % entry) as f:
                if f.read().strip() not in ("at-spi-bus-laun", "at-spi2-registr"):
                    continue
            with open("/proc/%s/environ" % entry, "rb") as f:
                env = f.read().split(b"\0")
        except OSError:
            continue
        if ours and ("DBUS_SESSION_BUS_ADDRESS=%s" % ours).encode() in env:
            found.append(int(entry))
    return found


def _ui_child(conn, fn, args):
    try:
        conn.send(("ok", fn(*args)))
    except Exception:
        conn.send(("error", traceback.format_exc()))
    finally:
        conn.close()


def ui(fn, *args, timeout=60):
    """Runs fn(*args) in a forked child that may use pyatspi; returns its result.

    On a busy machine the child's first call to the accessibility bus now
    and then gets no reply, and libatspi ends the child at once: such a
    step, which did nothing yet, runs again once the bus answers (up to
    four tries).
    """
    for attempt in range(4):
        try:
            return _ui_once(fn, args, timeout)
        except _ChildDied:
            if attempt == 3:
                raise JourneyError("interface step %s could not reach the accessibility bus"
                                   % fn.__name__)
            # The bus launcher is still starting: wait until it answers.
            time.sleep(0.5 * (attempt + 1))
            subprocess.run(["dbus-send", "--session", "--dest=org.a11y.Bus", "--print-reply",
                            "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                           capture_output=True, timeout=10, check=False)


class _ChildDied(Exception):
    pass


def _ui_once(fn, args, timeout):
    ctx = multiprocessing.get_context("fork")
    parent, child = ctx.Pipe(duplex=False)
    proc = ctx.Process(target=_ui_child, args=(child, fn, args))
    proc.start()
    child.close()
    if not parent.poll(timeout):
        proc.kill()
        proc.join()
        raise JourneyError("interface step %s timed out" % fn.__name__)
    try:
        status, value = parent.recv()
    except EOFError:
        proc.join()
        raise _ChildDied()
    proc.join()
    if status != "ok":
        raise JourneyError("interface step %s failed:\n%s" % (fn.__name__, value))
    return value


# -- helpers for use inside ui() steps ---------------------------------------

def atspi():
    import pyatspi  # noqa: imported only in the forked child
    return pyatspi


def app(name="vizozaz", timeout=15):
    pa = atspi()

    def find():
        desktop = pa.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is not None and a.name == name:
                return a
        return None
    return poll(find, timeout, what="application %s on the accessibility bus" % name)


def showing(node):
    pa = atspi()
    try:
        return node.getState().contains(pa.STATE_SHOWING)
    except Exception:
        return False


def find_all(root, role=None, name=None, contains=None, visible=True):
    pa = atspi()

    def match(n):
        if n is None:
            return False
        if role is not None and n.getRoleName() != role:
            return False
        if name is not None and n.name != name:
            return False
        if contains is not None and contains not in (n.name or ""):
            return False
        return (not visible) or showing(n)
    return pa.findAllDescendants(root, match)


def find(root, role=None, name=None, contains=None, timeout=10, visible=True):
    def one():
        found = find_all(root, role, name, contains, visible)
        return found[0] if found else None
    return poll(one, timeout, what="%s %r%s" % (role or "node", name or contains,
                                                "" if visible else " (any)"))


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click", "SetFocus") or i == 0:
            action.doAction(i)
            return
    raise JourneyError("%r has no action" % node.name)


def do_action(node, name):
    """Runs the accessible action called `name` of a node."""
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if name not in names:
        raise JourneyError("%r has no action %r, only %r" % (node.name, name, names))
    action.doAction(names.index(name))


def set_text(node, text):
    node.queryEditableText().setTextContents(text)


def text_of(node):
    try:
        t = node.queryText()
        return t.getText(0, t.characterCount)
    except Exception:
        return node.name or ""


def labels(root):
    return [n.name for n in find_all(root, role="label") if n.name]


def extents(node):
    pa = atspi()
    e = node.queryComponent().getExtents(pa.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def click(node, double=False, button=1):
    """A real mouse click (xdotool) in the middle of node."""
    x, y, w, hgt = extents(node)
    args = ["mousemove", "--sync", str(x + w // 2), str(y + hgt // 2), "click"]
    if double:
        args += ["--repeat", "2", "--delay", "60"]
    args.append(str(button))
    xdotool(*args)


def focus_window_of(node):
    """Gives the keyboard to the top-level window that shows node.

    Without a window manager nothing focuses a window on a click; X then
    sends key strokes nowhere useful. XSetInputFocus works without one.
    """
    x, y, w, hgt = extents(node)
    xdotool("mousemove", "--sync", str(x + w // 2), str(y + hgt // 2))
    out = subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True,
                         text=True, check=True, timeout=20).stdout
    wid = dict(line.split("=", 1) for line in out.split() if "=" in line)["WINDOW"]
    xdotool("windowfocus", "--sync", wid)


def windows_of(app):
    """The visible X windows of the program behind an accessibility application."""
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(app.get_process_id())],
                          capture_output=True, text=True, timeout=10).stdout.split()


def popup_keys(app, open_popup, *keys):
    """Opens a popup menu with open_popup() and answers it with keys.

    Popups are not on the accessibility bus; their window appearing tells
    that they have the keyboard.
    """
    before = set(windows_of(app))
    open_popup()
    poll(lambda: set(windows_of(app)) - before, 10, what="the popup menu")
    key(*keys)


def key(*keys):
    xdotool("key", "--delay", "30", *keys)


def choose_folder(app, title, path):
    """Types `path` into the folder dialog titled `title`, chooses it and
    waits for the dialog to close."""
    dialog = find(app, role="dialog", name=title)
    field = find_all(dialog, role="text")
    check(field, "the folder dialog has a name field")
    set_text(field[0], path)
    buttons = [b for b in find_all(dialog, role="push button") if b.name.startswith("选择")]
    check(buttons, "the folder dialog's choose button: %r" %
          [b.name for b in find_all(dialog, role="push button")])
    press(buttons[0])
    poll(lambda: not showing(dialog), 10, what="the folder dialog to close")


def item_names(lst):
    return [lst.getChildAtIndex(i).name for i in range(lst.childCount)
            if lst.getChildAtIndex(i) is not None]


def prompt(app, contains, button, timeout=10, wait_closed=True):
    """Answers the program's prompt box whose text has `contains` with `button`; returns its text.

    wait_closed=False when the answer opens a modal dialog at once: the
    box's hiding may then reach the accessibility bus only later.
    """
    def box():
        for dialog in find_all(app, role="dialog"):
            texts = [n.name for n in find_all(dialog, role="label") if contains in (n.name or "")]
            if texts:
                return dialog, texts[0]
        return None
    dialog, text = poll(box, timeout, what="a prompt saying %r" % contains)
    press(find(dialog, role="push button", name=button))
    if wait_closed:
        poll(lambda: not showing(dialog), timeout, what="the prompt %r to close" % contains)
    return text


def xdotool(*args):
    subprocess.run(["xdotool"] + list(args), check=True, timeout=20)


def main(journey):
    """Runs journey(session) with a bounded time and always cleans up."""
    for path, what in ((CLIENT, "VZ_CLIENT"), (SERVER, "VZ_DEVSERVER"), (CLI, "VZ_CLI")):
        if not path or not os.path.exists(path):
            print("%s is not set to a built program" % what, file=sys.stderr)
            sys.exit(2)
    session = Session(journey.__name__)
    started = time.monotonic()
    try:
        journey(session)
    except Exception:
        traceback.print_exc()
        shot = os.environ.get("VZ_FAILURE_SHOT")
        if shot and shutil.which("import"):  # a picture of the screen helps to see why
            subprocess.run(["import", "-window", "root", shot], check=False, timeout=20)
        for i, proc in enumerate(session.clients):
            if proc.poll() is not None:
                print("client %d ended with code %s" % (i, proc.returncode), file=sys.stderr)
            log = os.path.join(session.root, "client-%d.log" % i)
            if os.path.exists(log):
                print("--- client %d log (tail) ---" % i, file=sys.stderr)
                with open(log, errors="replace") as f:
                    print("".join(f.readlines()[-40:]), file=sys.stderr)
        print("1 failed, 0 passed: %s" % journey.__name__)
        session.close()
        sys.exit(1)
    session.close()
    print("journey %s passed in %.1f s" % (journey.__name__, time.monotonic() - started))
