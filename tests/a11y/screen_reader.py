"""Reads the running program through the accessibility bus, as a screen reader does.

    screen_reader.py <quorvantel> <sqlite3>

Starts a virtual display, a private D-Bus session and the accessibility bus
of its own, writes a register of 100,000 records, starts the program on it
with its accessibility bridge on, and reads it as a screen reader would: the
list through its table interface, the list's pop-up menu while it is open,
and the names of the record dialog's and the query dialog's controls. Every
process it starts is ended when it ends, whatever happened.

pyatspi is imported where it is used, once the test's own session bus is in
the environment: it finds the accessibility bus through it.
"""

import ctypes
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

RECORDS = 100000
# Generous: the machine may be shared with several builds.
WAIT_SECONDS = 120

HEADINGS = ["ID", "名称", "地址", "邮编", "电话", "证件名称", "证件号", "备注", "序号"]
# The controls that take the keyboard, in the order of Tab.
RECORD_FIELDS = [("名称", "text"), ("地址", "text"), ("电话", "text"), ("邮编", "text"), ("证件名称", "combo box"),
                 ("证件号码", "text"), ("备注", "text"), ("确定", "push button"), ("取消", "push button"),
                 ("排序号", "text")]
QUERY_FIELDS = [("名称", "text"), ("地址", "text"), ("电话", "text"), ("邮编", "text"), ("证件名称", "combo box"),
                ("证件号码", "text"), ("备注", "text"), ("排序", "combo box"), ("反序", "check box"),
                ("确定", "push button"), ("取消", "push button")]
# The record commands, once every record is listed, with no row selected.
POPUP_ITEMS = [("新增", True), ("修改", False), ("删除", False), ("查询", True)]

failures = []


def fail(message):
    print("FAILED: " + message, flush=True)
    failures.append(message)


def wait_for(what, probe, seconds=WAIT_SECONDS):
    """Calls probe until it gives something other than None or False; returns
    that, or None once the time is up."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            value = probe()
        except Exception:  # an object that went away while it was read
            value = None
        if value is not None and value is not False:
            return value
        if time.monotonic() > deadline:
            print("gave up waiting for " + what, flush=True)
            return None
        time.sleep(0.1)


PR_SET_PDEATHSIG = 1


def end_with_this_test():
    """Has the system end the process when this test ends, even when it is
    killed and cannot end its processes itself."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class Processes:
    """The processes this test started, each in a session of its own, so that
    ending one ends whatever it started in turn."""

    def __init__(self):
        self.started = []

    def start(self, args, **kwargs):
        process = subprocess.Popen(args, start_new_session=True, preexec_fn=end_with_this_test, **kwargs)
        self.started.append(process)
        return process

    def end_all(self):
        for process in reversed(self.started):
            self._end(process)

    @staticmethod
    def _end(process):
        # The process first, so that it can end what it started; then
        # whatever of its session is left.
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def read_line_from(fd, what):
    """The first line written on the pipe fd, within the bound."""
    data = b""
    deadline = time.monotonic() + WAIT_SECONDS
    while not data.endswith(b"\n"):
        remaining = deadline - time.monotonic()
        if remaining <= 0 or not select.select([fd], [], [], remaining)[0]:
            raise RuntimeError("no answer from " + what)
        chunk = os.read(fd, 256)
        if not chunk:
            raise RuntimeError(what + " ended")
        data += chunk
    return data.decode().strip()


def start_display(processes, work):
    reader, writer = os.pipe()
    processes.start(["Xvfb", "-displayfd", str(writer), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                    pass_fds=[writer], stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "xvfb.log"), "w"))
    os.close(writer)
    display = ":" + read_line_from(reader, "Xvfb")
    os.close(reader)
    return display


def start_session_bus(processes, work):
    reader, writer = os.pipe()
    processes.start(["dbus-daemon", "--session", "--nofork", "--address=unix:dir=" + work,
                     "--print-address=" + str(writer)], pass_fds=[writer], stdout=subprocess.DEVNULL,
                    stderr=open(os.path.join(work, "dbus.log"), "w"))
    os.close(writer)
    address = read_line_from(reader, "dbus-daemon")
    os.close(reader)
    return address


def make_register(sqlite3, path):
    statements = """
CREATE TABLE 受理表(ID INTEGER PRIMARY KEY,用户编号 VARCHAR(8),名称 VARCHAR(100),地址 VARCHAR(250),邮政编码 VARCHAR(50),电话 VARCHAR(50),联系方式 VARCHAR(100),证件名称 VARCHAR(50),证件号 VARCHAR(50),受理类型 VARCHAR(50),用水类型 VARCHAR(50),用户类型 VARCHAR(50),单位名称 VARCHAR(50),备1 VARCHAR(50),备2 VARCHAR(50),备3 VARCHAR(50),备4 VARCHAR(50),备5 VARCHAR(50),备注 VARCHAR(50),序号 float);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %d)
INSERT INTO 受理表 (ID,名称,地址,邮政编码,电话,证件名称,证件号,备注)
SELECT i, '用户' || i, '水厂路' || i || '号', '100' || (i %% 1000), '0755-' || i, '身份证', 'Z' || i, '备注' || i FROM n;
""" % RECORDS
    subprocess.run([sqlite3, path], input=statements.encode(), check=True)


def row_cells(table, row):
    return [table.getAccessibleAt(row, column).name for column in range(table.nColumns)]


def expected_row(i):
    return [str(i), "用户%d" % i, "水厂路%d号" % i, "100%d" % (i % 1000), "0755-%d" % i, "身份证", "Z%d" % i,
            "备注%d" % i, ""]


def find(root, role, name=None, limit=5000):
    """The first object of the role (and name) under root, breadth first. A
    table's cells are never walked: they are read through its table
    interface."""
    import pyatspi
    queue = [root]
    seen = 0
    while queue and seen < limit:
        node = queue.pop(0)
        seen += 1
        if node is None:
            continue
        if node.getRole() == role and (name is None or node.name == name):
            return node
        if node.getRole() != pyatspi.ROLE_TABLE:
            queue.extend(node[i] for i in range(node.childCount))
    return None


def controls_of(dialog):
    """The names and roles of the controls of a dialog that take the keyboard
    focus, in the order of the tree."""
    import pyatspi
    found = []

    def walk(node):
        states = node.getState()
        if states.contains(pyatspi.STATE_FOCUSABLE) and node.getRole() != pyatspi.ROLE_DIALOG:
            found.append((node.name, node.getRoleName()))
            # An editable combo box's own line is read as part of the box.
            if node.getRole() == pyatspi.ROLE_COMBO_BOX:
                return
        for i in range(node.childCount):
            walk(node[i])

    walk(dialog)
    return found


def menu_items(menu):
    """The names of a menu's items, and whether each can be chosen."""
    import pyatspi
    items = []
    for i in range(menu.childCount):
        item = menu[i]
        if item.getRole() == pyatspi.ROLE_SEPARATOR:
            continue
        items.append((item.name, item.getState().contains(pyatspi.STATE_ENABLED)))
    return items


def short_name(item_name):
    """A menu item's text without its mnemonic and shortcut: 新增(A)<tab>Ctrl+A is 新增."""
    return item_name.split("\t")[0].split("(")[0]


def run(quorvantel, sqlite3, work, processes):
    register = os.path.join(work, "register.qv")
    make_register(sqlite3, register)

    display = start_display(processes, work)
    bus = start_session_bus(processes, work)
    os.environ["DISPLAY"] = display
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = bus
    os.environ.pop("AT_SPI_BUS_ADDRESS", None)
    runtime = os.path.join(work, "runtime")
    os.mkdir(runtime, 0o700)
    os.environ["XDG_RUNTIME_DIR"] = runtime
    os.environ["XDG_CONFIG_HOME"] = os.path.join(work, "config")
    # The accessibility bus of this session, and its registry.
    processes.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], stdout=subprocess.DEVNULL)

    environment = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    program = processes.start([quorvantel, register], cwd=work, env=environment)

    import pyatspi

    def application():
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop[i]
            if app is not None and app.get_process_id() == program.pid:
                return app
        return None

    app = wait_for("the program on the accessibility bus", application)
    if app is None:
        fail("the program never appeared on the accessibility bus")
        return
    # Read what is there now, each time, as a screen reader asks.
    app.set_cache_mask(pyatspi.cache.NONE)

    frame = wait_for("the main window", lambda: find(app, pyatspi.ROLE_FRAME))
    table_object = wait_for("the list", lambda: find(frame, pyatspi.ROLE_TABLE))
    if table_object is None:
        fail("no list in the main window")
        return
    table = table_object.queryTable()
    if wait_for("every record listed", lambda: table.nRows == RECORDS) is None:
        fail("the list has %d rows, not %d" % (table.nRows, RECORDS))
        return
    started = time.monotonic()
    headings = [table.getColumnDescription(c) for c in range(table.nColumns)]
    if headings != HEADINGS:
        fail("the list's columns are %s" % headings)
    if row_cells(table, 0) != expected_row(RECORDS):
        fail("the first row is %s" % row_cells(table, 0))
    if row_cells(table, RECORDS - 1) != expected_row(1):
        fail("the last row is %s" % row_cells(table, RECORDS - 1))
    print("list read through its table interface in %.1f s" % (time.monotonic() - started), flush=True)

    main_window = wait_for("the main window on the display", lambda: subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--pid", str(program.pid), "--name", "^自助供水受理"],
        capture_output=True, text=True).stdout.split() or None)
    if not main_window:
        fail("no window of the program on the display")
        return

    check_popup_menu(app, table, main_window[0])
    check_dialog(app, main_window[0], "ctrl+a", "用户信息", RECORD_FIELDS)
    check_dialog(app, main_window[0], "ctrl+q", "查询", QUERY_FIELDS)


def popup_menu_of(app):
    """The pop-up menu that is a child of the application, if one is."""
    import pyatspi
    for i in range(app.childCount):
        child = app[i]
        if child is not None and child.getRole() == pyatspi.ROLE_POPUP_MENU:
            return child
    return None


def focus(window):
    """Gives the window the keyboard, as a window manager would on a click:
    the display has none, and a closed dialog gives the keyboard back to no
    one."""
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)


def check_popup_menu(app, table, main_window):
    import pyatspi
    cell = table.getAccessibleAt(1, 1).queryComponent()
    x, y, width, height = cell.getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", "--sync", str(x + width // 2), str(y + height // 2)], check=True)

    # The record commands are grey until the backup of the file is whole:
    # the menu is opened again until they are not.
    items = None
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline:
        focus(main_window)
        subprocess.run(["xdotool", "click", "3"], check=True)
        menu = wait_for("the pop-up menu in the tree", lambda: popup_menu_of(app), seconds=20)
        if menu is None:
            fail("the pop-up menu is not reachable from the application: its children are %s"
                 % [(app[i].name, app[i].getRoleName()) for i in range(app.childCount)])
            subprocess.run(["xdotool", "key", "Escape"], check=True)
            return
        items = wait_for("the menu's items", lambda: menu_items(menu) or None, seconds=20) or []
        subprocess.run(["xdotool", "key", "Escape"], check=True)
        if wait_for("the pop-up menu out of the tree", lambda: popup_menu_of(app) is None) is None:
            fail("the pop-up menu stays in the tree after it closed")
            return
        if items and items[0][1]:
            break
        time.sleep(0.5)
    print("pop-up menu: %s" % items, flush=True)
    if [(short_name(name), enabled) for name, enabled in items] != POPUP_ITEMS:
        fail("the pop-up menu reads %s, not %s" % (items, POPUP_ITEMS))
    # Its items read as the same commands read in the main menu.
    bar = find(app, pyatspi.ROLE_MENU_BAR)
    edit_menus = [bar[i][0] for i in range(bar.childCount) if short_name(bar[i].name) == "编辑" and bar[i].childCount]
    in_main_menu = [name for name, _ in menu_items(edit_menus[0])] if edit_menus else None
    if [name for name, _ in items] != in_main_menu:
        fail("the pop-up menu's items are named %s, the main menu's %s" % ([name for name, _ in items], in_main_menu))


def check_dialog(app, main_window, keys, caption, expected):
    import pyatspi
    focus(main_window)
    subprocess.run(["xdotool", "key", keys], check=True)
    dialog = wait_for("the dialog " + caption, lambda: find(app, pyatspi.ROLE_DIALOG, caption))
    if dialog is None:
        fail("the dialog %s never appeared in the tree" % caption)
        return
    controls = controls_of(dialog)
    print("%s: %s" % (caption, controls), flush=True)
    if controls != expected:
        fail("the controls of %s read %s, not %s" % (caption, controls, expected))
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    if wait_for("the dialog %s closed" % caption, lambda: find(app, pyatspi.ROLE_DIALOG, caption) is None) is None:
        fail("the dialog %s did not close" % caption)


def main():
    quorvantel, sqlite3 = os.path.abspath(sys.argv[1]), sys.argv[2]
    work = tempfile.mkdtemp(prefix="qv-a11y-")
    processes = Processes()
    # Ended from outside (a time limit), it still ends what it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("ended from outside"))
    started = time.monotonic()
    try:
        run(quorvantel, sqlite3, work, processes)
    except Exception as error:
        fail("%s: %s" % (type(error).__name__, error))
    finally:
        processes.end_all()
        shutil.rmtree(work, ignore_errors=True)
    print("took %.1f s" % (time.monotonic() - started), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
