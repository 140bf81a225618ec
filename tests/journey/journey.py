#!/usr/bin/env python3
"""The program as a new user meets it: the real dovra on a real X server
(Xvfb, no window manager), driven only by key and mouse events through
xdotool, with a picture of the screen after every step.

The steps: the first start (server, mail server and identity), the group
list, subscribing and counts, reading, a news: URL from a second start, a
follow-up with an attachment and a mail copy, a message saved for later and
the Outbox sent, a three-part binary decoded by the batch, a score rule, a
kill, Search in Folders on Sent, and a restart. Fixtures go to INN before the
start with a tag of their own, so a second run finds its own articles; the
results are checked on INN, in the SMTP maildir and in the data folder.
JOURNEY_UNTIL=step ends the run after that step.

Usage: journey.py DOVRA JOURNEY_X SCREENS_DIR
Needs the test servers' environment (DOVRA_NNTP_HOST, DOVRA_NNTP_PORT,
DOVRA_SMTP_HOST, DOVRA_SMTP_PORT, DOVRA_MAILDIR).
Exits 77 (skipped) when Xvfb or xdotool is missing.
"""
import binascii
import email
import email.policy
import glob
import os
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import time


GROUP = "dovra.test.post"


class News:
    """A bare NNTP reader and poster for the journey's fixtures and checks."""

    def __init__(self, host, port):
        self.sock = socket.create_connection((host, int(port)), timeout=20)
        self.file = self.sock.makefile("rb")
        self.line()
        self.command("MODE READER")

    def line(self):
        return self.file.readline().decode("latin-1").rstrip("\r\n")

    def command(self, text):
        self.sock.sendall(text.encode() + b"\r\n")
        return self.line()

    def block(self):
        lines = []
        while True:
            line = self.line()
            if line == ".":
                return lines
            lines.append(line[1:] if line.startswith("..") else line)

    def post(self, headers, body):
        reply = self.command("POST")
        if not reply.startswith("340"):
            raise Failed("INN refused POST: " + reply)
        text = "".join("%s: %s\r\n" % kv for kv in headers) + "\r\n"
        for line in body.split("\n"):
            text += ("." + line if line.startswith(".") else line) + "\r\n"
        self.sock.sendall(text.encode("latin-1") + b".\r\n")
        reply = self.line()
        if not reply.startswith("240"):
            raise Failed("INN refused the fixture: " + reply)

    def articles(self, group):
        """Every article of the group, as raw text."""
        reply = self.command("GROUP " + group)
        if not reply.startswith("211"):
            raise Failed("no group %s on INN: %s" % (group, reply))
        _, count, first, last = reply.split()[:4]
        found = []
        if int(count) == 0:
            return found
        for number in range(int(first), int(last) + 1):
            if self.command("ARTICLE %d" % number).startswith("220"):
                found.append("\r\n".join(self.block()))
        return found

    def number(self, group, message_id):
        """The article's number in the group (a STAT by id gives none)."""
        reply = self.command("GROUP " + group)
        first, last = reply.split()[2:4]
        if not self.command("XHDR Message-ID %s-%s" % (first, last)).startswith("221"):
            raise Failed("INN refused XHDR")
        found = [int(line.split()[0]) for line in self.block() if line.split()[1:] == [message_id]]
        if not found:
            raise Failed("INN has no %s in %s" % (message_id, group))
        return found[0]

    def close(self):
        try:
            self.command("QUIT")
        except OSError:
            pass
        self.sock.close()


def in_ranges(number, text):
    """Whether a newsrc range list ("1-5,8") holds the number."""
    for part in text.strip().split(","):
        if not part:
            continue
        low, _, high = part.partition("-")
        if int(low) <= number <= int(high or low):
            return True
    return False


def uuencode(data, name):
    lines = ["begin 644 " + name]
    for at in range(0, len(data), 45):
        lines.append(binascii.b2a_uu(data[at:at + 45]).decode().rstrip("\n"))
    lines += ["`", "end"]
    return lines


class Failed(Exception):
    pass


class Stop(Exception):
    """JOURNEY_UNTIL=step ends the run after that step, for looking at it."""


class Journey:
    def __init__(self, dovra, xhelper, screens):
        self.dovra = dovra
        self.xhelper = xhelper
        self.screens = screens
        self.step = 0
        self.home = tempfile.mkdtemp(prefix="dovra-journey-")
        self.xvfb = None
        self.proc = None
        self.env = dict(os.environ)
        # A sanitizer build runs some times slower: its settling times grow.
        with open(dovra, "rb") as f:
            self.slow = 2 if b"__asan_init" in f.read() else 1

    # ---- the X server --------------------------------------------------
    def start_x(self):
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        deadline = time.time() + 20
        while not number.endswith(b"\n") and time.time() < deadline:
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        os.close(r)
        if not number.strip():
            raise Failed("Xvfb did not start")
        self.env["DISPLAY"] = ":" + number.decode().strip()
        for key in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY"):
            self.env.pop(key, None)
        self.env["QT_QPA_PLATFORM"] = "xcb"
        # The X keyboard library copies a counted string with strndup and
        # the sanitizer's check of that call reads past it: that one check
        # is off for the journey's processes, every other stays.
        asan = self.env.get("ASAN_OPTIONS", "")
        self.env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "intercept_strndup=0"
        supp = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")
        lsan = self.env.get("LSAN_OPTIONS", "")
        self.env["LSAN_OPTIONS"] = (lsan + ":" if lsan else "") + "suppressions=" + supp

    # ---- dovra ---------------------------------------------------------
    def start_dovra(self):
        os.makedirs(os.path.join(self.home, "runtime"), mode=0o700, exist_ok=True)
        self.proc = self.run_dovra_args([])

    def run_dovra_args(self, args):
        env = dict(self.env, HOME=self.home, XDG_RUNTIME_DIR=os.path.join(self.home, "runtime"),
                   XDG_DATA_HOME=os.path.join(self.home, "data"),
                   XDG_CONFIG_HOME=os.path.join(self.home, "config"))
        log = open(os.path.join(self.home, "dovra.log"), "ab")
        return subprocess.Popen([self.dovra, *args], env=env, stdout=log, stderr=log)

    def wait_exit(self, timeout=20):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failed("dovra did not end after its window was closed")

    def data_file(self, name):
        return os.path.join(self.home, "data", "Dovra", name)

    def pause(self, seconds):
        """A settling time for the screen, longer under the sanitizers."""
        time.sleep(seconds * self.slow)

    # ---- input and pictures ---------------------------------------------
    def xdo(self, *args):
        out = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True, timeout=30)
        return out.stdout.strip()

    def windows(self, title):
        exact = "".join("\\" + c if c in ".[]()*+?{}|^$\\" else c for c in title)
        found = self.xdo("search", "--onlyvisible", "--name", "^" + exact + "$")
        return [w for w in found.split() if w]

    def wait_window(self, title, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.proc.poll() is not None:
                raise Failed("dovra ended while waiting for the window '%s'" % title)
            found = self.windows(title)
            if found:
                self.pause(0.3)  # let it paint
                return found[-1]
            time.sleep(0.1)
        raise Failed("no window '%s' after %d s" % (title, timeout))

    def wait_other_window(self, title, other, timeout=20):
        """A window of that title other than the one (or ones) given."""
        others = other if isinstance(other, list) else [other]
        deadline = time.time() + timeout
        while time.time() < deadline:
            found = [w for w in self.windows(title) if w not in others]
            if self.proc.poll() is not None:
                raise Failed("dovra ended while waiting for the window '%s'" % title)
            if found:
                self.pause(0.3)
                return found[-1]
            time.sleep(0.1)
        raise Failed("no second window '%s' after %d s" % (title, timeout))

    def wait_gone(self, window, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if window not in self.xdo("search", "--onlyvisible", "--name", ".").split():
                return
            time.sleep(0.1)
        raise Failed("window %s still shown after %d s" % (window, timeout))

    def keys(self, window, *keys):
        self.xdo("windowfocus", "--sync", window)
        for k in keys:
            self.xdo("key", "--clearmodifiers", k)
            time.sleep(0.05)

    def click(self, window, x, y):
        """A left click at a point of the window (its own coordinates)."""
        self.xdo("mousemove", "--window", window, str(x), str(y))
        self.xdo("click", "1")

    def type(self, window, text):
        self.xdo("windowfocus", "--sync", window)
        self.xdo("type", "--delay", "10", text)

    def shot(self, name):
        self.step += 1
        os.makedirs(self.screens, exist_ok=True)
        path = os.path.join(self.screens, "%02d-%s.png" % (self.step, name))
        subprocess.run([self.xhelper, "grab", path], env=self.env, capture_output=True, timeout=30)
        if not os.path.exists(path):
            raise Failed("no picture of the step " + name)
        print("journey: %s" % os.path.basename(path), flush=True)

    def close_window(self, window):
        subprocess.run([self.xhelper, "close", window], env=self.env, timeout=30)

    # ---- the journey ----------------------------------------------------
    def wait_for(self, what, test, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if test():
                return
            time.sleep(0.2)
        raise Failed("waited %d s for %s" % (timeout, what))

    # ---- fixtures and checks from outside ---------------------------------
    def post_fixtures(self):
        """A question, a three-part uuencoded binary and a noisy poster, all
        with this run's own tag, so that a second run finds its own."""
        self.tag = "%x%04x" % (int(time.time()), random.randrange(0x10000))
        t = self.tag
        rng = random.Random(t)
        self.binary = bytes(rng.randrange(256) for _ in range(3000))
        self.binary_name = "data-%s.bin" % t
        lines = uuencode(self.binary, self.binary_name)
        third = (len(lines) + 2) // 3
        news = News(self.nntp_host, self.nntp_port)
        try:
            def post(key, subject, sender, body):
                news.post([("From", sender), ("Newsgroups", GROUP), ("Subject", subject),
                           ("Message-ID", "<%s.%s@journey.example>" % (key, t))], body)
            post("q", "journey %s question" % t, "Quentin Asker <asker-%s@example.com>" % t,
                 "Which way to the %s river?\nAsked by the journey." % t)
            for part in range(3):
                post("bin%d" % (part + 1), "journey %s %s (%d/3)" % (t, self.binary_name, part + 1),
                     "Binary Poster <bin-%s@example.com>" % t,
                     "\n".join(lines[part * third:(part + 1) * third]))
            post("noise", "journey %s noise" % t, "Noisy Poster <noisy-%s@example.com>" % t,
                 "Noise, to be killed.")
        finally:
            news.close()
        self.question_id = "<q.%s@journey.example>" % t

    def inn_articles(self, needle):
        news = News(self.nntp_host, self.nntp_port)
        try:
            return [a for a in news.articles(GROUP) if needle in a]
        finally:
            news.close()

    def mails(self, needle):
        found = []
        for path in glob.glob(os.path.join(self.maildir, "*", "*")):
            try:
                text = open(path, "rb").read().decode("latin-1")
            except OSError:
                continue
            if needle in text:
                found.append(text)
        return found

    def data_files(self, needle):
        """Names of the files in the data folder that hold the text."""
        found = []
        for root, _, files in os.walk(os.path.join(self.home, "data")):
            for name in files:
                path = os.path.join(root, name)
                try:
                    if needle.encode() in open(path, "rb").read():
                        found.append(path)
                except OSError:
                    pass
        return found

    def file_has(self, name, text):
        path = self.data_file(name)
        return os.path.exists(path) and text in open(path, encoding="latin-1").read()

    def decoded(self):
        for root, _, files in os.walk(self.home):
            if self.binary_name in files:
                return open(os.path.join(root, self.binary_name), "rb").read()
        return None

    def until(self, name):
        if os.environ.get("JOURNEY_UNTIL") == name:
            raise Stop()

    # ---- the journey ----------------------------------------------------
    def run(self):
        self.nntp_host = self.env.get("DOVRA_NNTP_HOST", "127.0.0.1")
        self.nntp_port = self.env.get("DOVRA_NNTP_PORT", "119")
        smtp = "%s:%s" % (self.env.get("DOVRA_SMTP_HOST", "127.0.0.1"), self.env.get("DOVRA_SMTP_PORT", "2525"))
        self.maildir = self.env.get("DOVRA_MAILDIR", "/tmp/dovra-test-servers/maildir")
        if self.nntp_port != "119":
            raise Failed("the journey types the host only; INN must listen on 119")
        shutil.rmtree(self.screens, ignore_errors=True)
        self.post_fixtures()
        self.start_x()
        self.start_dovra()

        # A first start asks for a server.
        box = self.wait_window("Create new server profile")
        self.shot("first-start-server-name")
        self.type(box, self.nntp_host)
        self.keys(box, "Return")
        self.wait_gone(box)
        box = self.wait_window("Create new server profile")
        self.type(box, "inn")
        self.shot("first-start-alias")
        self.keys(box, "Return")

        # The settings dialog opens on the new server: the mail server goes
        # in there, the name and address on the Identities tab.
        setup = self.wait_window("Setup Dovra")
        self.shot("setup-new-server")
        # The focus starts in the server list; six steps on is the mail server.
        self.keys(setup, *["Tab"] * 6)
        self.keys(setup, "ctrl+a")
        self.type(setup, smtp)
        self.shot("setup-mail-server")
        self.until("setup-mail-server")
        # Back to the tab bar, one tab to the left, then the list and the name.
        # Leaving a changed server asks to keep the change.
        before = self.windows("Dovra")
        self.keys(setup, *["shift+Tab"] * 7, "Left")
        question = self.wait_other_window("Dovra", before)
        self.shot("setup-keep-server")
        self.keys(question, "alt+y")
        self.wait_gone(question)
        self.keys(setup, "Tab", "Tab", "ctrl+a")
        self.type(setup, "Jo Journey")
        self.keys(setup, "Tab", "ctrl+a")
        self.type(setup, "jo-%s@example.com" % self.tag)
        self.keys(setup, "Tab", "ctrl+a")
        self.type(setup, "jo-%s@example.com" % self.tag)
        self.keys(setup, "Tab")
        self.shot("setup-identity")
        self.until("setup-identity")
        self.keys(setup, "alt+k")
        self.wait_gone(setup)

        # The whole list, as the question offers.
        frame = self.windows("Dovra")[0]
        self.frame = frame
        question = self.wait_other_window("Dovra", frame)
        self.shot("fetch-list-question")
        self.keys(question, "alt+y")
        self.wait_gone(question)
        # The list arrives in a second or two on loopback.
        self.pause(3.0)
        self.shot("groups-window")

        # Two test groups found with Find and subscribed with "=".
        for group in ("dovra.test.smoke", GROUP):
            self.keys(frame, "F2")
            box = self.wait_window("Find")
            self.type(box, group)
            self.keys(box, "Return")
            self.wait_gone(box)
            self.keys(frame, "equal")
            self.pause(0.3)
        self.keys(frame, "F4", "ctrl+F5")
        self.pause(2.0)
        self.shot("subscribed-with-counts")

        # Enter on the first subscribed group opens its articles window;
        # Enter on its first row reads the article into the viewer.
        self.keys(frame, "Home", "Return")
        self.pause(3.0)
        self.shot("articles-window")
        self.keys(frame, "Home", "Return")
        self.pause(1.5)
        self.shot("article-read")

        # A second start with a news: URL hands it to the running program,
        # which opens that group.
        second = self.run_dovra_args(["/url=news:" + GROUP])
        if second.wait(20) != 0:
            raise Failed("the second start did not hand its URL over")
        self.pause(3.0)
        self.shot("news-url-opened")
        self.until("news-url-opened")

        # The question of this run, found by its subject and read.
        self.find_article("%s question" % self.tag)
        self.keys(frame, "Return")
        self.pause(1.0)
        self.shot("question-read")
        self.until("question-read")

        # Follow-Up and Mail from the Article menu, with the viewer focused.
        self.keys(frame, "Tab")
        self.keys(frame, "alt+a")
        self.pause(0.5)
        self.shot("article-menu")
        self.until("article-menu")
        self.keys(frame, "Down", "Down", "Return")
        self.pause(1.5)
        self.shot("follow-up-composer")
        self.until("follow-up-composer")
        self.type(frame, "The river is to the east. ")
        self.attachment = os.path.join(self.home, "map-%s.txt" % self.tag)
        with open(self.attachment, "w") as f:
            f.write("A map of the %s river, attached by the journey.\n" % self.tag)
        # The Attachments tab by its key; its Add button by the mouse (the
        # message box keeps Tab for itself).
        self.keys(frame, "alt+4")
        self.pause(0.3)
        self.click(frame, 658, 138)
        box = self.wait_window("Select attachment(s)")
        self.type(box, self.attachment)
        self.shot("attachment-chosen")
        self.keys(box, "Return")
        self.wait_gone(box)
        self.pause(0.3)
        self.shot("attachments-tab")
        self.until("attachments-tab")

        # Send Now: the follow-up reaches INN with its References and its
        # attachment, and its mail copy the SMTP server.
        self.click(frame, 656, 401)  # "Send Now !"
        subject = "Re: journey %s question" % self.tag
        self.wait_for("the follow-up on INN", lambda: self.inn_articles(subject), 30)
        self.wait_for("the mail copy in the maildir", lambda: self.mails(subject), 30)
        self.pause(0.5)
        self.shot("follow-up-sent")
        self.check_follow_up(subject)
        self.until("follow-up-sent")

        # Back to the group through its task bar button; a new message there,
        # saved for later, waits in the Outbox.
        self.click(frame, 233, 704)
        self.pause(0.5)
        self.keys(frame, "p")
        self.pause(1.5)
        self.shot("new-post-composer")
        self.until("new-post-composer")
        later = "journey %s for later" % self.tag
        self.click(frame, 480, 278)
        self.type(frame, later)
        self.click(frame, 400, 520)
        self.type(frame, "Written by the journey and sent from the Outbox.")
        self.shot("new-post-written")
        self.click(frame, 758, 401)  # "Save (send later)"
        self.wait_for("the saved message in the Outbox", lambda: self.data_files(later), 20)
        self.pause(0.5)
        self.shot("saved-for-later")

        # The Outbox from the Folder menu, and Send Messages from its Group menu.
        self.keys(frame, "alt+o", "o")
        self.pause(1.5)
        self.shot("outbox-window")
        self.keys(frame, "alt+g")
        self.pause(0.5)
        self.shot("outbox-group-menu")
        self.click(frame, 307, 183)  # "Send Messages"
        question = self.wait_other_window("Dovra", frame)
        self.shot("outbox-ready-to-send")
        self.keys(question, "alt+y")
        self.wait_for("the saved message on INN", lambda: self.inn_articles(later), 30)
        self.pause(1.0)
        self.shot("outbox-sent")
        self.until("outbox-sent")

        # The binary of this run: its three parts queued with Space and
        # decoded by the batch.
        self.click(frame, 233, 704)
        self.pause(0.5)
        self.keys(frame, "shift+Tab")  # from the viewer back to the list
        self.find_article("%s %s" % (self.tag, self.binary_name))
        self.keys(frame, "space")
        self.pause(0.5)
        self.shot("binary-queued")
        self.keys(frame, "F4")
        # Decode asks where the files go; the folder offered is the setting's.
        box = self.wait_window("Select directory")
        self.shot("decode-folder")
        self.keys(box, "Return")
        self.wait_gone(box)
        self.wait_for("the decoded file", lambda: self.decoded() == self.binary, 30)
        self.pause(0.5)
        self.shot("binary-decoded")
        self.until("binary-decoded")

        # A score rule from the list's focused row: Add to score file in the
        # Article menu, on the poster's address.
        self.keys(frame, "Home")
        self.find_article("%s question" % self.tag)
        self.keys(frame, "alt+a")
        self.pause(0.5)
        self.click(frame, 407, 384)  # "Add to score file"
        box = self.wait_window("Add to score file")
        self.shot("add-score-dialog")
        self.click(box, 70, 245)  # the From header: the poster's address
        self.pause(0.3)
        self.shot("add-score-from")
        self.click(box, 304, 541)  # Apply
        self.wait_gone(box)
        self.wait_for("the rule in the score file", lambda: self.file_has("score.ini", self.tag), 10)
        self.pause(0.5)
        self.find_article("%s %s" % (self.tag, self.binary_name))
        self.shot("rescored")
        self.until("rescored")

        # The noisy poster killed with K from the list.
        self.find_article("%s noise" % self.tag)
        self.keys(frame, "k")
        box = self.wait_window("Kill Noisy Poster:noisy-%s@example.com" % self.tag)
        self.shot("kill-poster-expiry")
        self.keys(box, "Return")
        self.wait_gone(box)
        self.pause(1.0)
        self.shot("poster-killed")
        self.until("poster-killed")

        # Search in folders (Ctrl+F) for this run's follow-up in Sent.
        self.keys(frame, "ctrl+f")
        box = self.wait_window("Search in folders")
        self.type(box, "%s river" % self.tag)
        self.click(box, 22, 61)  # Sent
        self.click(box, 462, 21)  # Start
        self.pause(2.0)
        self.shot("search-folders")
        if not self.data_files("Re: journey %s question" % self.tag):
            raise Failed("no copy of the follow-up in the data folder")
        # A double click on the hit shows it in the Sent folder's window.
        self.click(box, 200, 263)
        self.xdo("click", "--repeat", "2", "--delay", "80", "1")
        self.pause(1.5)
        self.shot("sent-hit-shown")
        self.click(box, 548, 21)  # Close
        self.wait_gone(box)
        self.until("search-folders")

        # Closing the main window ends the program and records the open
        # windows and the read marks; the next start shows them again
        # without questions.
        self.close_window(frame)
        if self.wait_exit() != 0:
            raise Failed("dovra ended with a failure")
        ini = open(self.data_file("Dovra.ini"), encoding="utf-8", errors="replace").read()
        if "[Opened]" not in ini:
            raise Failed("Dovra.ini has no [Opened] section after the close")
        opened = self.opened_section()
        if "=S:inn" not in " ".join(opened) or "=F:Sent" not in " ".join(opened):
            raise Failed("[Opened] lacks the groups window or the Sent folder: %r" % opened)
        if not self.data_files("noisy-" + self.tag):
            raise Failed("the killed poster is not in the kill list after the close")
        marks = self.newsrc_line(GROUP)
        news = News(self.nntp_host, self.nntp_port)
        try:
            question = news.number(GROUP, self.question_id)
        finally:
            news.close()
        if not in_ranges(question, marks.split(":", 1)[1]):
            raise Failed("the question read (%d) is not marked read in the newsrc: %r" % (question, marks))
        self.start_dovra()
        frame = self.wait_window("Dovra")
        self.pause(3.0)
        if len(self.windows("Dovra")) != 1:
            raise Failed("the second start asked a question")
        self.shot("second-start")
        self.close_window(frame)
        if self.wait_exit() != 0:
            raise Failed("dovra ended with a failure on the second run")
        if self.opened_section() != opened:
            raise Failed("the windows of [Opened] did not all come back: %r, then %r" % (opened, self.opened_section()))
        if self.newsrc_line(GROUP) != marks:
            raise Failed("the read marks moved over a start: %r, then %r" % (marks, self.newsrc_line(GROUP)))

    def check_follow_up(self, subject):
        posted = self.inn_articles(subject)[0]
        head = posted.split("\r\n\r\n", 1)[0]
        if self.question_id not in head:
            raise Failed("the follow-up's References do not name the question:\n" + head)
        if "Jo Journey" not in head:
            raise Failed("the follow-up is not from the identity set up:\n" + head)
        message = email.message_from_string(posted.replace("\r\n", "\n"), policy=email.policy.default)
        want = open(self.attachment, "rb").read()
        files = [(p.get_filename(), p.get_payload(decode=True)) for p in message.walk() if p.get_filename()]
        if (os.path.basename(self.attachment), want) not in files:
            raise Failed("the follow-up lacks its attachment: %r" % files)
        mail = self.mails(subject)[0]
        if "asker-%s@example.com" % self.tag not in mail:
            raise Failed("the mail copy is not addressed to the asker")

    def opened_section(self):
        ini = open(self.data_file("Dovra.ini"), encoding="utf-8", errors="replace").read()
        return ini.split("[Opened]", 1)[1].split("[", 1)[0].split()

    def newsrc_line(self, group):
        for line in open(self.data_file("inn.newsrc"), encoding="latin-1"):
            if line.startswith(group + ":") or line.startswith(group + "!"):
                return line.strip()
        raise Failed("no line for %s in the newsrc" % group)

    def find_article(self, text):
        # The articles window's Find stays open for Find Next.
        self.keys(self.frame, "F2")
        box = self.wait_window("Find")
        self.type(box, text)
        self.keys(box, "Return")
        self.pause(0.3)
        self.keys(box, "Escape")
        self.wait_gone(box)
        self.pause(0.5)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self.xvfb:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
        log = os.path.join(self.home, "dovra.log")
        if os.path.exists(log) and os.path.getsize(log):
            sys.stdout.write(open(log, errors="replace").read()[-4000:])
        shutil.rmtree(self.home, ignore_errors=True)


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    if not shutil.which("Xvfb") or not shutil.which("xdotool"):
        print("journey: Xvfb or xdotool is not installed")
        return 77
    j = Journey(*sys.argv[1:])
    try:
        j.run()
        return 0
    except Stop:
        return 0
    except Failed as e:
        print("journey failed: %s" % e)
        try:
            j.shot("failure")
        except Exception:
            pass
        return 1
    finally:
        j.stop()


if __name__ == "__main__":
    sys.exit(main())
