"""A launch URL logs in without the dialog; a second start hands its
launch URL to the running client and exits."""
import vzharness as h


def main_window_without_dialog():
    app = h.app()
    h.find(app, role="list", name="文件列表", timeout=20)
    dialogs = [n for n in h.find_all(app, role="password text")]
    return len(dialogs)


def journey_launch_url(s):
    s.start_server()
    first = s.start_client("vizozaz://demo%20demo123")  # desktops hand the scheme in lower case
    password_fields = h.ui(main_window_without_dialog)
    h.check(password_fields == 0, "a login dialog was shown")
    logins = len(s.requests("doLogin"))
    h.check(logins >= 1, "the launch URL logged in")
    second = s.start_client("vizOzaz://demo%20demo123", wait_window=False)
    code = s.wait_client_exit(second, timeout=20)
    h.check(code == 0, "the second start exited with %s" % code)
    h.check(first.poll() is None, "the first client is still running")
    h.check(len(s.requests("doLogin")) == logins, "the second start logged in by itself")


if __name__ == "__main__":
    h.main(journey_launch_url)
