"""Prints the accessibility tree of the client logged in as demo, for
writing journeys: run-journey tests/e2e/dump_tree.py (with VZ_* set)."""
import sys
import vzharness as h


def tree():
    app = h.app()
    out = []

    def walk(n, depth):
        if n is None or depth > 25:
            return
        state = "" if h.showing(n) else " (hidden)"
        out.append("%s%s %r%s" % ("  " * depth, n.getRoleName(), n.name, state))
        for i in range(min(n.childCount, 40)):
            walk(n.getChildAtIndex(i), depth + 1)
    walk(app, 0)
    return "\n".join(out)


def journey_dump(s):
    s.start_server()
    s.cli("mkdir", "/文件夹")
    s.start_client(*sys.argv[1:2] or ["vizOzaz://demo%20demo123"])
    print(h.ui(tree))


if __name__ == "__main__":
    h.main(journey_dump)
