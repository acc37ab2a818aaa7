#!/usr/bin/python3
"""Audits the program the way a screen reader and an assistive technology meet it.

Starts its own X server (Xvfb), session bus, accessibility bus, sample site and the program (with
a settings folder of its own under a temporary HOME), opens every window through the program's
own controls over the accessibility bus (AT-SPI), and

  1. lists every control of each window (buttons, check boxes, radio buttons, combo boxes, text
     fields, lists and tables, menus and menu items, spin boxes, labels) with its role, the name
     a screen reader announces (its name, or for a combo box the label it is labelled by) and
     its description, flagging controls without a name, with a name that says nothing (a
     designer name such as "Command4", "...", a lone symbol, no Chinese at all), controls that
     the keyboard cannot reach, and list column headers without a Chinese name;
  2. drives each window over the bus only (actions, editable text, table selection) and checks
     that the program does what a click would: files on disk, settings, rows, window states.

Needs Xvfb, dbus-daemon, at-spi2-core and gir1.2-atspi-2.0 (Debian 12). Run it after a build:

    /usr/bin/python3 tools/a11y/audit.py                 # build/ of this checkout
    /usr/bin/python3 tools/a11y/audit.py --build DIR --display :71 --port 18771

Exit status 0 when nothing was flagged and every check passed, 1 otherwise. It stops only the
processes it started, by their ids.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import warnings

warnings.simplefilter("ignore")  # libatspi marks its per-interface getters deprecated

import gi  # noqa: E402

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

GLibError = GLib.GError
R = Atspi.Role
S = Atspi.StateType

CONTROL_ROLES = {
    R.PUSH_BUTTON, R.TOGGLE_BUTTON, R.CHECK_BOX, R.RADIO_BUTTON, R.COMBO_BOX, R.TEXT,
    R.ENTRY, R.PASSWORD_TEXT, R.SPIN_BUTTON, R.LIST, R.LIST_BOX, R.TREE, R.TREE_TABLE,
    R.TABLE, R.SLIDER, R.PAGE_TAB, R.MENU, R.MENU_ITEM, R.CHECK_MENU_ITEM, R.RADIO_MENU_ITEM,
}
MENU_ROLES = {R.MENU, R.MENU_ITEM, R.CHECK_MENU_ITEM, R.RADIO_MENU_ITEM}
DESIGNER_NAME = re.compile(r"^[A-Za-z_]+[0-9]+(\([0-9]+\))?$")
CJK = re.compile(r"[\u3400-\u9fff]")
# Texts of the windows this script opens.
TITLES = {
    "fCover": "QelvoZORV资料下载管理器",
    "fWebSearch": "ZORV数据检索分析-Qelvo软件",
    "fOption": "设置",
    "fSeleFileSavePath": "选择下载保存路径－Qelvo软件",
    "fFileDownload": "文件下载 － QelvoZORV资料下载管理器",
    "fIEcache": "IE浏览器Cookie 缓存和历史列表",
    "Form_Copy_Move": "复制文件：",
}
PROMPT_TIMEOUT_S = 3.0


# ---------------------------------------------------------------------------------------------
# Processes

class Processes:
    """The processes this script started, stopped by their ids in reverse order."""

    def __init__(self):
        self.started = []

    def start(self, argv, env=None, log=None):
        out = open(log, "wb") if log else subprocess.DEVNULL
        proc = subprocess.Popen(argv, env=env, stdout=out, stderr=subprocess.STDOUT,
                                start_new_session=True)
        self.started.append(proc)
        return proc

    def stop_all(self):
        for proc in reversed(self.started):
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()


def free_display(first=70):
    for n in range(first, first + 60):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return f":{n}"
    raise SystemExit("audit: no free X display")


def ini_key(text):
    """A key or section as the settings file writes it: characters past ASCII as %UXXXX."""
    return "".join(c if ord(c) < 128 else f"%U{ord(c):04X}" for c in text)


def folder_files(folder):
    """The files of a folder once no download is writing into it (no hidden part files)."""
    if not os.path.isdir(folder):
        return []
    names = sorted(os.listdir(folder))
    return [] if any(n.startswith(".") for n in names) else names


def read_ini(path):
    values, section = {}, ""
    if not os.path.exists(path):
        return values
    decode = lambda s: re.sub(r"%U([0-9A-Fa-f]{4})", lambda m: chr(int(m.group(1), 16)), s)
    for line in open(path, encoding="utf-8"):
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            section = decode(line[1:-1])
        elif "=" in line:
            key, value = line.split("=", 1)
            values[section + "/" + decode(key)] = value
    return values


# ---------------------------------------------------------------------------------------------
# The accessibility tree

def wait_for(what, timeout=20.0, step=0.1):
    end = time.monotonic() + timeout
    while True:
        try:
            value = what()
        except GLibError:
            value = None
        if value:
            return value
        if time.monotonic() > end:
            return value
        time.sleep(step)


def has_state(acc, state):
    return acc.get_state_set().contains(state)


def children(acc):
    result = []
    for i in range(acc.get_child_count()):
        child = acc.get_child_at_index(i)
        if child is not None:
            result.append(child)
    return result


def walk(acc, depth=0):
    """Every object below acc, web page content excluded (it is the site's, not ours)."""
    yield acc, depth
    if acc.get_role() in (R.DOCUMENT_WEB, R.DOCUMENT_FRAME):
        return
    role = acc.get_role()
    if role in (R.TREE, R.TREE_TABLE, R.TABLE, R.LIST):
        # Cells and list items are content, read through the table interface.
        for child in children(acc):
            if child.get_role() not in (R.TABLE_CELL, R.LIST_ITEM, R.TREE_ITEM,
                                        R.TABLE_COLUMN_HEADER, R.TABLE_ROW_HEADER):
                yield from walk(child, depth + 1)
        return
    for child in children(acc):
        yield from walk(child, depth + 1)


def find(root, role=None, name=None, prefix=None, showing=False, where=None):
    for acc, _ in walk(root):
        if role is not None and acc.get_role() != role:
            continue
        if name is not None and acc.get_name() != name:
            continue
        if prefix is not None and not acc.get_name().startswith(prefix):
            continue
        if showing and not has_state(acc, S.SHOWING):
            continue
        if where is not None and not where(acc):
            continue
        return acc
    return None


def labels_of(acc):
    names = []
    for relation in acc.get_relation_set() or []:
        if relation.get_relation_type() == Atspi.RelationType.LABELLED_BY:
            for i in range(relation.get_n_targets()):
                target = relation.get_target(i)
                if target is not None:
                    names.append(target.get_name().strip())
    return " ".join(n for n in names if n)


def spoken_name(acc):
    """What a screen reader announces as the control's name. A combo box's own name is the
    item it holds; what it is for comes from the label it is labelled by."""
    label = labels_of(acc)
    if acc.get_role() == R.COMBO_BOX:
        return label
    return acc.get_name().strip() or label


def action_names(acc):
    try:
        return [acc.get_action_name(i) for i in range(acc.get_n_actions())]
    except GLibError:
        return []


def do_action(acc, wanted):
    """Runs the named action; the seconds the program took to answer, or None on no answer."""
    names = action_names(acc)
    if wanted not in names:
        raise RuntimeError(f"{acc.get_role_name()} '{acc.get_name()}' has no action {wanted} "
                           f"({names})")
    began = time.monotonic()
    try:
        acc.do_action(names.index(wanted))
    except GLibError:
        return None
    return time.monotonic() - began


def name_problem(name):
    if not name:
        return "no name"
    if DESIGNER_NAME.match(name):
        return "designer name"
    if not re.search(r"\w", name):
        return "only symbols"
    if not CJK.search(name):
        return "no Chinese"
    return ""


# ---------------------------------------------------------------------------------------------
# The audit of one window

class Audit:
    def __init__(self):
        self.windows = []  # (title, controls, labels, flagged)
        self.checks = []   # (ok, text)

    def window(self, key, acc):
        rows = []
        # A screen reader announces a window by its role; anything else reads as a window's part.
        as_window = acc.get_role() in (R.FRAME, R.DIALOG, R.WINDOW)
        flagged = 0 if as_window else 1
        for obj, depth in walk(acc):
            role = obj.get_role()
            in_combo = obj.get_parent() is not None and obj.get_parent().get_role() == R.COMBO_BOX
            if role == R.LABEL:
                name = obj.get_name().strip()
                problem = "" if not name or CJK.search(name) or obj.get_description() \
                    else "value without caption"
                rows.append((depth, obj, name, problem))
                flagged += bool(problem)
                continue
            # A combo box's pop-up list is part of the box; its text field is what has the focus.
            if role not in CONTROL_ROLES or in_combo and role == R.LIST \
                    or role == R.MENU and not obj.get_name():
                continue
            problems = []
            name = spoken_name(obj)
            problem = name_problem(name)
            if problem:
                problems.append(problem)
            if role not in MENU_ROLES and not has_state(obj, S.FOCUSABLE):
                problems.append("keyboard cannot reach it")
            if role in (R.TREE, R.TREE_TABLE, R.TABLE):
                headers = [c.get_name() for c in children(obj)
                           if c.get_role() == R.TABLE_COLUMN_HEADER]
                for column, text in enumerate(headers):
                    if not CJK.search(text):
                        problems.append(f"column {column + 1} header '{text}' is no Chinese name")
            rows.append((depth, obj, name, "; ".join(problems)))
            flagged += bool(problems)
        self.windows.append((f"{key} ({acc.get_name()})", 0, 0, 0))
        print(f"\n{'==' if as_window else '!!'} {key}: {acc.get_role_name()} '{acc.get_name()}'"
              f"{'' if as_window else '  <- not announced as a window'}")
        for depth, obj, name, problem in rows:
            hidden = "" if has_state(obj, S.SHOWING) else " (hidden)"
            mark = "!!" if problem else "  "
            desc = obj.get_description()
            print(f"{mark} {'  ' * min(depth, 6)}{obj.get_role_name()}: '{name}'"
                  f"{' — ' + desc if desc else ''}{hidden}{'  <- ' + problem if problem else ''}")
        controls = sum(1 for r in rows if r[1].get_role() != R.LABEL)
        print(f"   {controls} controls, {len(rows) - controls} labels, {flagged} flagged")
        self.windows[-1] = (self.windows[-1][0], controls, len(rows) - controls, flagged)

    def check(self, ok, text):
        self.checks.append((bool(ok), text))
        print(f"   [{'PASS' if ok else 'FAIL'}] {text}")
        return ok

    def summary(self):
        controls = sum(w[1] for w in self.windows)
        labels = sum(w[2] for w in self.windows)
        flagged = sum(w[3] for w in self.windows)
        failed = [t for ok, t in self.checks if not ok]
        print("\n== Summary")
        for title, c, l, f in self.windows:
            print(f"   {title}: {c} controls, {l} labels, {f} flagged")
        print(f"   {len(self.windows)} windows, {controls} controls and {labels} labels listed, "
              f"{flagged} flagged; {len(self.checks)} checks, {len(failed)} failed")
        for text in failed:
            print(f"   failed: {text}")
        return flagged == 0 and not failed


# ---------------------------------------------------------------------------------------------
# Driving the program

class Driver:
    def __init__(self, app, audit, work, port):
        self.app = app
        self.audit = audit
        self.work = work
        self.port = port

    def top(self, key, timeout=20.0):
        title = TITLES[key]
        # Message boxes carry the program's title too; they are alerts.
        return wait_for(lambda: next(
            (w for w in children(self.app) if w.get_name().startswith(title)
             and w.get_role() != R.ALERT and has_state(w, S.SHOWING)), None), timeout)

    def gone(self, acc, timeout=10.0):
        return wait_for(lambda: not has_state(acc, S.SHOWING) or not acc.get_name(), timeout)

    def message_box(self, timeout=10.0):
        return wait_for(lambda: next((w for w in children(self.app)
                                      if w.get_role() in (R.ALERT, R.DIALOG)
                                      and w.get_name() == TITLES["fCover"]
                                      and has_state(w, S.SHOWING)), None), timeout)

    def dismiss(self, box):
        text = " ".join(c.get_name() for c in children(box) if c.get_role() == R.LABEL)
        button = find(box, R.PUSH_BUTTON, where=lambda b: b.get_name().replace("&", "")
                      .startswith(("确定", "是", "OK", "Yes")))
        do_action(button, "Press")
        self.gone(box)
        return text

    def press(self, root, name, **kw):
        button = find(root, R.PUSH_BUTTON, name=name, **kw)
        if button is None:
            raise RuntimeError(f"no button '{name}'")
        return do_action(button, "Press")

    def menu(self, window, *path):
        """Chooses a menu entry by its actions alone, without opening the menu. True when the
        program answered at once (a command that opens a dialog must not hold the caller until
        the dialog closes)."""
        item = window
        for name in path:
            item = find(item, where=lambda a, n=name: a.get_role() in MENU_ROLES
                        and a.get_name().replace("&", "") == n)
            if item is None:
                raise RuntimeError(f"no menu entry {' > '.join(path)}")
        Atspi.set_timeout(int(PROMPT_TIMEOUT_S * 1000), -1)
        try:
            seconds = do_action(item, "Press")
        finally:
            Atspi.set_timeout(-1, -1)
        self.audit.check(seconds is not None,
                         f"menu {' > '.join(path)}: the program answers the bus at once")
        return seconds is not None

    def set_check(self, acc, on):
        if has_state(acc, S.CHECKED) != on:
            do_action(acc, "Toggle")
        return wait_for(lambda: has_state(acc, S.CHECKED) == on, 3)

    def choose_in_combo(self, combo, text):
        """Picks an item by selecting it in the combo box's list, as an assistive technology
        does without a keyboard."""
        lst = find(combo, R.LIST)
        item = next((c for c in children(lst) if c.get_name() == text), None) if lst else None
        if item is None:
            return False
        if has_state(item, S.SELECTED):
            do_action(item, "Toggle")  # a selected item is cleared by a toggle first
        do_action(item, "Toggle")
        return wait_for(lambda: combo.get_name() == text, 3)

    def set_text(self, field, text):
        field.set_text_contents(text)
        return wait_for(lambda: field.get_text(0, -1) == text, 3)

    def table_rows(self, table):
        rows = []
        for row in range(table.get_n_rows()):
            rows.append([table.get_accessible_at(row, c).get_name()
                         for c in range(table.get_n_columns())])
        return rows

    # -- the windows, in the order a user meets them ------------------------------------------

    def launcher(self):
        cover = self.top("fCover")
        box = self.message_box(timeout=3)
        if box is not None:  # no version manifest on this machine
            print(f"   (launcher said: {self.dismiss(box)})")
        start = wait_for(lambda: find(cover, R.PUSH_BUTTON, name="文献检索下载",
                                      where=lambda b: has_state(b, S.ENABLED)), 30)
        self.audit.window("fCover", cover)
        self.audit.check(start is not None, "launcher: 文献检索下载 is enabled")
        do_action(start, "Press")
        search = self.top("fWebSearch", 60)
        self.audit.check(search is not None, "launcher: 文献检索下载 opens the search window")
        return search

    def options(self, search):
        self.menu(search, "工具(T)", "设置")
        dialog = self.top("fOption")
        self.audit.window("fOption", dialog)
        home = find(dialog, R.TEXT, where=lambda t: spoken_name(t) == "期刊首页网址")
        method2 = find(dialog, R.RADIO_BUTTON, prefix="下载方式二")
        remember = find(dialog, R.CHECK_BOX, name="记住下载列表")
        self.audit.check(home and self.set_text(home, f"http://127.0.0.1:{self.port}/"),
                         "options: the home page is typed over the bus")
        self.audit.check(method2 and self.set_check(method2, True),
                         "options: 下载方式二 chosen by its toggle action")
        self.audit.check(remember and self.set_check(remember, False),
                         "options: 记住下载列表 cleared by its toggle action")
        self.press(dialog, "确定")
        self.audit.check(self.gone(dialog), "options: 确定 closes the dialog")
        ini = read_ini(self.ini_path())
        self.audit.check(ini.get("设置/下载方式") == "2" and ini.get("下载/记住下载列表") == "0"
                         and ini.get("设置/首页网址") == f"http://127.0.0.1:{self.port}/",
                         "options: the choices made over the bus are stored")

    def ini_path(self):
        return os.path.join(self.work, "home/.config/QelvoZORV/QelvoZORV资料下载管理器.ini")

    def search_and_add(self, search):
        self.menu(search, "浏览(B)", "打开指定网址...")
        box = wait_for(lambda: next((w for w in children(self.app) if w.get_name() == "请输入..."
                                     and has_state(w, S.SHOWING)), None))
        field = find(box, R.TEXT) if box else None
        if not self.audit.check(field is not None, "search: the address box comes up"):
            return False
        self.set_text(field, f"http://127.0.0.1:{self.port}/search/results?q=bone")
        self.press(box, "确定")
        # The page is read when 加入本页到列表 is pressed: give it time to load.
        wait_for(lambda: find(search, R.DOCUMENT_WEB, where=lambda d: d.get_child_count()), 10)
        time.sleep(2)

        self.press(search, "加入本页到列表")
        chooser = self.top("fSeleFileSavePath")
        if not self.audit.check(chooser is not None, "search: 加入本页到列表 asks for the folder"):
            return False
        self.audit.window("fSeleFileSavePath", chooser)
        folder = find(find(chooser, R.COMBO_BOX), R.TEXT)
        papers = os.path.join(self.work, "papers") + "/"
        self.audit.check(self.set_text(folder, papers), "save folder: typed over the bus")
        self.audit.check(self.set_check(find(chooser, R.RADIO_BUTTON, name="原文件名"), True),
                         "save folder: 原文件名 chosen by its toggle action")
        self.press(chooser, "确定")
        self.audit.check(self.gone(chooser), "save folder: 确定 closes the chooser")
        articles = find(search, R.TREE, where=lambda t: spoken_name(t) == "文章列表")
        rows = wait_for(lambda: articles.get_n_rows() == 8 and articles.get_n_rows(), 20)
        self.audit.check(rows == 8, f"search: 加入本页到列表 lists the page's 8 articles ({rows})")
        count = find(search, R.LABEL, name="8")
        self.audit.check(count is not None, "search: the list's count reads 8 on the bus")
        return True

    def analyse(self, search):
        articles = find(search, R.TREE, where=lambda t: spoken_name(t) == "文章列表")
        articles.add_row_selection(0)
        self.press(search, "分析下载")
        entry = wait_for(lambda: find(self.app, R.MENU_ITEM, name="分析全部", showing=True), 10)
        if not self.audit.check(entry is not None, "search: 分析下载 with a selection offers "
                                                   "its menu"):
            return None
        do_action(entry, "Press")
        download = self.top("fFileDownload", 60)
        self.audit.check(download is not None, "search: 分析全部 hands the articles over")
        self.audit.check(find(search, R.LABEL, prefix="本次分析成功：8") is not None,
                         "search: the status bar's analysis result is read on the bus")
        return download

    def download_window(self, download):
        login = find(download, R.PUSH_BUTTON, name="网页登录")
        do_action(login, "Press")
        account = wait_for(lambda: find(download, R.TEXT, showing=True,
                                        where=lambda t: spoken_name(t) == "登录帐号"), 5)
        self.audit.check(account is not None, "download: 网页登录 shows the login panel")
        self.audit.window("fFileDownload", download)
        if account is not None:
            self.audit.check(self.set_text(account, "reader"), "login: account typed over the bus")
            self.press(download, "关闭(隐藏)")
            self.audit.check(wait_for(lambda: not has_state(account, S.SHOWING), 5),
                             "login: 关闭(隐藏) hides the panel")

        self.audit.check(find(download, R.LABEL, name="下载方式：2") is not None,
                         "download: shows the method chosen in the options (下载方式：2)")
        # The top panel's combo boxes in their order: threads, interval, what to download again.
        combos = [c for c, _ in walk(download) if c.get_role() == R.COMBO_BOX]
        for index, item, what in ((0, "4", "线程数"), (0, "3", "线程数"),
                                  (1, "1", "两个文件下载间隔"), (1, "0", "两个文件下载间隔"),
                                  (2, "文件类型为HTM和HTML项", "自动重新下载的项")):
            self.audit.check(self.choose_in_combo(combos[index], item),
                             f"download: {what} '{item}' chosen by selecting it in its list")
        skip = find(download, R.RADIO_BUTTON, name="跳过")
        rename = find(download, R.RADIO_BUTTON, name="重命名")
        autostart = find(download, R.CHECK_BOX, prefix="当有未下载项时")
        self.audit.check(self.set_check(skip, True), "download: 跳过 chosen by its toggle action")
        self.audit.check(self.set_check(autostart, True) and self.set_check(autostart, False),
                         "download: the auto-start check box toggles over the bus")

        # A whole PDF of the same name that no row wrote: 跳过 leaves it alone and counts the row
        # done, 重命名 saves the paper beside it.
        papers = os.path.join(self.work, "papers")
        foreign = os.path.join(papers, "1.full.pdf")
        mine = "%PDF-1.4\n% not the program's\ntrailer<<>>\n%%EOF\n"
        with open(foreign, "w") as f:
            f.write(mine)
        table = find(download, R.TREE, where=lambda t: spoken_name(t) == "下载列表")
        self.press(download, "开始下载")
        wait_for(lambda: len(folder_files(papers)) >= 8, 60)
        time.sleep(2)
        files = folder_files(papers)
        self.audit.check(len(files) == 8 and open(foreign).read() == mine,
                         f"download: with 跳过 chosen over the bus 7 papers are fetched and the "
                         f"file of the same name is left alone ({', '.join(files)})")
        states = [r[0] for r in self.table_rows(table)]
        self.audit.check(any("已完成" in s for s in states),
                         f"download: a finished row says so on the bus ('{states[-1]}')")
        self.audit.check(self.set_check(rename, True), "download: 重命名 chosen by its toggle "
                                                       "action")
        self.menu(download, "列表操作(D)", "全选")
        self.menu(download, "列表操作(D)", "重新下载", "选中项")
        self.press(download, "开始下载")
        wait_for(lambda: len(folder_files(papers)) >= 9, 60)
        time.sleep(2)
        again = folder_files(papers)
        self.audit.check(len(again) == 9 and open(foreign).read() == mine,
                         f"download: with 重命名 chosen over the bus the paper is saved beside "
                         f"the file of the same name ({', '.join(again)})")
        self.press(download, "停止下载")
        self.menu(download, "列表操作(D)", "退出本下载窗口")
        box = self.message_box(timeout=2)
        if box is not None:
            print(f"   (closing asked: {self.dismiss(box)})")
        closed = self.gone(download)
        self.audit.check(closed, "download: 退出本下载窗口 closes the window")
        ini = read_ini(self.ini_path())
        self.audit.check(ini.get("下载/线程") == "2" and ini.get("下载/重复文件名") == "重命名",
                         f"download: thread count and same-name option stored "
                         f"({ini.get('下载/线程')}, {ini.get('下载/重复文件名')})")

    def cache_and_copy(self, search):
        self.menu(search, "工具(T)", "查看IE浏览器缓存")
        viewer = self.top("fIEcache")
        if not self.audit.check(viewer is not None, "cache: the viewer comes up"):
            return
        self.press(viewer, "查看我的缓存")
        files = find(viewer, R.TREE, where=lambda t: spoken_name(t) == "缓存文件列表")
        wait_for(lambda: files.get_n_rows() > 0, 10)
        self.audit.window("fIEcache", viewer)
        rows = self.table_rows(files)
        with_file = [i for i, r in enumerate(rows) if r[3]]
        self.audit.check(with_file, f"cache: 查看我的缓存 lists cached files ({len(rows)} rows)")
        for row in with_file[:2]:
            files.add_row_selection(row)
        self.press(viewer, "复制选中...")
        dialog = self.top("Form_Copy_Move")
        if not self.audit.check(dialog is not None, "cache: 复制选中... opens the copy dialog"):
            return
        self.audit.window("Form_Copy_Move", dialog)
        target = os.path.join(self.work, "copies") + "/"
        folder = find(find(dialog, R.COMBO_BOX), R.TEXT)
        self.audit.check(self.set_text(folder, target), "copy: destination typed over the bus")
        wanted = len(with_file[:2])
        for option, total in (("自动重命名", wanted), ("自动重命名", 2 * wanted),
                              ("覆盖", 2 * wanted), ("跳过", 2 * wanted)):
            self.set_check(find(dialog, R.RADIO_BUTTON, name=option), True)
            self.press(dialog, "开始")
            box = self.message_box()
            said = self.dismiss(box) if box else ""
            copied = folder_files(target)
            self.audit.check(said == "复制文件完成！" and len(copied) == total,
                             f"copy: with {option} chosen over the bus {len(copied)} files "
                             f"(expected {total})")
        self.press(dialog, "关闭")
        self.audit.check(self.gone(dialog), "copy: 关闭 closes the dialog")
        self.press(viewer, "关闭")
        self.audit.check(self.gone(viewer), "cache: 关闭 closes the viewer")

    def run(self):
        search = self.launcher()
        if search is None:
            return
        self.options(search)
        self.audit.window("fWebSearch", search)
        if self.search_and_add(search):
            download = self.analyse(search)
            if download is not None:
                self.download_window(download)
        self.cache_and_copy(search)
        self.menu(search, "浏览(B)", "关闭本窗口")
        cover = self.top("fCover")
        if cover is not None:
            self.press(cover, "退出软件")


# ---------------------------------------------------------------------------------------------

def main():
    here = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.environ.get("ZORV_BUILD_DIR",
                                                          os.path.join(here, "build")))
    parser.add_argument("--display", default=None, help="X display to start (default: free)")
    parser.add_argument("--port", type=int, default=18771, help="port of the sample site")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    args = parser.parse_args()

    program = os.path.join(args.build, "bin/zorv")
    site = os.path.join(args.build, "bin/zorv-sample-site")
    for path in (program, site):
        if not os.access(path, os.X_OK):
            raise SystemExit(f"audit: build first ({path} is missing)")
    for tool in ("Xvfb", "dbus-daemon"):
        if shutil.which(tool) is None:
            raise SystemExit(f"audit: {tool} is not installed")
    launcher = "/usr/libexec/at-spi-bus-launcher"
    if not os.access(launcher, os.X_OK):
        raise SystemExit("audit: at-spi2-core is not installed")

    work = tempfile.mkdtemp(prefix="zorv-a11y.")
    home = os.path.join(work, "home")
    config = os.path.join(home, ".config/QelvoZORV")
    os.makedirs(config)
    # The journal is the sample site started here; the launcher's version check still asks the
    # built-in address and its message is answered.
    with open(os.path.join(config, "QelvoZORV资料下载管理器.ini"), "w", encoding="utf-8") as f:
        f.write(f"[{ini_key('设置')}]\n{ini_key('首页网址')}=http://127.0.0.1:{args.port}/\n")

    display = args.display or free_display()
    procs = Processes()
    audit = Audit()
    ok = False
    try:
        procs.start(["Xvfb", display, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"])
        wait_for(lambda: os.path.exists(f"/tmp/.X11-unix/X{display[1:]}"), 10)
        bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                              "--print-pid=1"], capture_output=True, text=True, check=True)
        address, pid = bus.stdout.split()[:2]
        procs.started.append(_Forked(int(pid)))
        env = dict(os.environ, DISPLAY=display, DBUS_SESSION_BUS_ADDRESS=address,
                   HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local/share"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
        env.pop("AT_SPI_BUS_ADDRESS", None)
        env.pop("QT_QPA_PLATFORM", None)
        os.environ.update(DISPLAY=display, DBUS_SESSION_BUS_ADDRESS=address)
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        procs.start([launcher, "--launch-immediately"], env=env)
        time.sleep(1)
        procs.start([site, "--port", str(args.port)], env=env, log=os.path.join(work, "site.log"))
        zorv = procs.start([program], env=env, log=os.path.join(work, "zorv.log"))

        desktop = Atspi.get_desktop(0)
        app = wait_for(lambda: next((a for a in children(desktop)
                                     if a.get_process_id() == zorv.pid), None), 30)
        if app is None:
            raise SystemExit("audit: the program did not appear on the accessibility bus")
        app.set_cache_mask(Atspi.Cache.NONE)
        print(f"Program {program} on {display}, sample site on 127.0.0.1:{args.port}, "
              f"work folder {work}")
        try:
            Driver(app, audit, work, args.port).run()
        except Exception as error:  # report what was reached
            audit.check(False, f"stopped: {error!r}")
        exited = wait_for(lambda: zorv.poll() is not None, 15)
        audit.check(exited, "the program ends from the launcher's 退出软件")
        ok = audit.summary()
    finally:
        procs.stop_all()
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    return 0 if ok else 1


class _Forked:
    """A process that forked itself away (the session bus), stopped by its id."""

    def __init__(self, pid):
        self.pid = pid

    def poll(self):
        try:
            os.kill(self.pid, 0)
            return None
        except ProcessLookupError:
            return 0

    def send_signal(self, sig):
        os.kill(self.pid, sig)

    def wait(self, timeout=None):
        wait_for(lambda: self.poll() is not None, timeout or 5)

    def kill(self):
        os.kill(self.pid, signal.SIGKILL)


if __name__ == "__main__":
    sys.exit(main())
