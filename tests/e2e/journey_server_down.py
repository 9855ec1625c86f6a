"""The server stops mid-browse: the client shows a failure hint, never an
empty folder; once the server is back, refresh lists the folder again."""
import vzharness as h

FAILURE_HINT = "加载失败，请检查网络后刷新"


def files_shown(app):
    return h.item_names(h.find(app, role="list", name="文件列表"))


def listed_root():
    app = h.app()
    h.poll(lambda: "资料" in files_shown(app), 15, what="the root listing")
    return True


def open_folder_while_down():
    app = h.app()
    h.click(h.find(app, role="list item", name="资料"), double=True)
    hint = h.find(app, contains=FAILURE_HINT, timeout=20)
    empty_hints = [n.name for n in h.find_all(app, contains="没有文件")]
    return hint.name, empty_hints


def refresh_when_back():
    app = h.app()
    h.press(h.find(app, role="push button", name="刷新"))
    return h.poll(lambda: files_shown(app) if "说明.txt" in files_shown(app) else None, 20,
                  what="the folder listed after the server came back")


def journey_server_down(s):
    address = s.start_server()
    s.cli("mkdir", "/资料")
    import os
    note = os.path.join(s.root, "说明.txt")
    with open(note, "w") as f:
        f.write("notes")
    s.cli("upload", note, "--to", "/资料")
    s.start_client("vizOzaz://demo%20demo123")
    h.ui(listed_root)
    s.stop_server()
    hint, empty_hints = h.ui(open_folder_while_down)
    h.check(FAILURE_HINT in hint, "failure hint shown: %r" % hint)
    h.check(not empty_hints, "an empty-folder hint was shown: %r" % empty_hints)
    s.start_server(listen=address[len("http://"):])
    names = h.ui(refresh_when_back)
    h.check("说明.txt" in names, "folder listed again: %r" % names)


if __name__ == "__main__":
    h.main(journey_server_down)
