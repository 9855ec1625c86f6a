"""Browsing: into a folder, a category, a search, back through the
breadcrumb, and page 2 of a folder with more than 70 entries."""
import os
import vzharness as h


def files_shown(app):
    return h.item_names(h.find(app, role="list", name="文件列表"))


def wait_files(app, pred, what):
    return h.poll(lambda: pred(files_shown(app)), 15, what=what)


def browse():
    app = h.app()
    wait_files(app, lambda names: "项目" in names and "大量" in names, "the root listing")
    # into a folder by double click
    h.click(h.find(app, role="list item", name="项目"), double=True)
    wait_files(app, lambda names: "子目录" in names and "计划书.docx" in names, "the folder 项目")
    crumbs = h.item_names(h.find(app, role="list", name="路径"))
    h.check(crumbs[-1:] == ["项目"], "breadcrumb ends with 项目: %r" % crumbs)
    # a category
    h.click(h.find(app, role="list item", name="文档"))
    wait_files(app, lambda names: "计划书.docx" in names and "子目录" not in names, "the document category")
    h.click(h.find(app, role="list item", name="全部文件"))
    wait_files(app, lambda names: "项目" in names, "back to all files")
    # a search
    search = h.find(app, role="text", name="搜索文件名")
    h.set_text(search, "计划")
    h.press(h.find(app, role="push button", name="搜索"))
    wait_files(app, lambda names: names == ["计划书.docx"], "the search result")
    # back to the root through the breadcrumb, then page 2 of the big folder
    h.click(h.find(app, role="push button", name="全部文件") if h.find_all(app, role="push button", name="全部文件")
            else h.find(app, role="list item", name="全部文件"))
    wait_files(app, lambda names: "大量" in names, "the root again")
    h.click(h.find(app, role="list item", name="大量"), double=True)
    first = wait_files(app, lambda names: len(names) == 70 and names, "page 1 of 大量 (70 entries)")
    count = h.find(app, role="label", contains="共").name
    pager = h.find(app, role="list", name="页码")
    h.click(h.find(pager, role="list item", name="第2页"))
    second = wait_files(app, lambda names: len(names) == 5 and names, "page 2 of 大量 (5 entries)")
    h.check(not set(first) & set(second), "page 2 repeats entries of page 1")
    h.click(h.find(app, role="list item", name="我的网盘"))
    wait_files(app, lambda names: "项目" in names and "大量" in names, "the root through the breadcrumb")
    return count


def journey_browse(s):
    s.start_server()
    s.cli("mkdir", "/项目")
    s.cli("mkdir", "/项目/子目录")
    local = os.path.join(s.root, "seed")
    big = os.path.join(local, "大量")
    os.makedirs(big)
    for i in range(75):
        with open(os.path.join(big, "记录%02d.txt" % i), "w") as f:
            f.write("entry %d\n" % i)
    plan = os.path.join(local, "计划书.docx")
    with open(plan, "w") as f:
        f.write("plan")
    s.cli("upload", big, "--to", "/")
    s.cli("upload", plan, "--to", "/项目")
    s.start_client("vizOzaz://demo%20demo123")
    count = h.ui(browse, timeout=120)
    h.check(count == "共 70 项", "count line of page 1 of 大量: %r" % count)


if __name__ == "__main__":
    h.main(journey_browse)
