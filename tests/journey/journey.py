#!/usr/bin/env python3
"""The program as a new user meets it: the real dovra on a real X server
(Xvfb, no window manager), driven only by key and mouse events through
xdotool, with a picture of the screen after every step.

Usage: journey.py DOVRA JOURNEY_X SCREENS_DIR
Needs the test servers' environment (DOVRA_NNTP_HOST, DOVRA_NNTP_PORT).
Exits 77 (skipped) when Xvfb or xdotool is missing.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time


class Failed(Exception):
    pass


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

    # ---- input and pictures ---------------------------------------------
    def xdo(self, *args):
        out = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True, timeout=30)
        return out.stdout.strip()

    def windows(self, title):
        found = self.xdo("search", "--onlyvisible", "--name", "^" + title + "$")
        return [w for w in found.split() if w]

    def wait_window(self, title, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.proc.poll() is not None:
                raise Failed("dovra ended while waiting for the window '%s'" % title)
            found = self.windows(title)
            if found:
                time.sleep(0.3)  # let it paint
                return found[-1]
            time.sleep(0.1)
        raise Failed("no window '%s' after %d s" % (title, timeout))

    def wait_other_window(self, title, other, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            found = [w for w in self.windows(title) if w != other]
            if found:
                time.sleep(0.3)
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

    def run(self):
        host = self.env.get("DOVRA_NNTP_HOST", "127.0.0.1")
        port = self.env.get("DOVRA_NNTP_PORT", "119")
        shutil.rmtree(self.screens, ignore_errors=True)
        self.start_x()
        self.start_dovra()

        # A first start asks for a server.
        box = self.wait_window("Create new server profile")
        self.shot("first-start-server-name")
        self.type(box, host)
        self.keys(box, "Return")
        self.wait_gone(box)
        box = self.wait_window("Create new server profile")
        self.type(box, "inn")
        self.shot("first-start-alias")
        self.keys(box, "Return")

        # The settings dialog opens on the new server; the port goes in.
        setup = self.wait_window("Setup Dovra")
        self.shot("setup-new-server")
        if port != "119":
            raise Failed("the journey types the host only; INN must listen on 119")
        self.keys(setup, "alt+k")
        self.wait_gone(setup)

        # The whole list, as the question offers.
        frame = self.windows("Dovra")[0]
        question = self.wait_other_window("Dovra", frame)
        self.shot("fetch-list-question")
        self.keys(question, "alt+y")
        self.wait_gone(question)
        # The list arrives in a second or two on loopback.
        time.sleep(3.0)
        self.shot("groups-window")

        # Two test groups found with Find and subscribed with "=".
        for group in ("dovra.test.smoke", "dovra.test.post"):
            self.keys(frame, "F2")
            box = self.wait_window("Find")
            self.type(box, group)
            self.keys(box, "Return")
            self.wait_gone(box)
            self.keys(frame, "equal")
            time.sleep(0.3)
        self.keys(frame, "F4", "ctrl+F5")
        time.sleep(2.0)
        self.shot("subscribed-with-counts")

        # Enter on the first subscribed group opens its articles window;
        # Enter on its first row reads the article into the viewer.
        self.keys(frame, "Home", "Return")
        time.sleep(3.0)
        self.shot("articles-window")
        self.keys(frame, "Home", "Return")
        time.sleep(1.5)
        self.shot("article-read")

        # A second start with a news: URL hands it to the running program,
        # which opens that group.
        second = self.run_dovra_args(["/url=news:dovra.test.post"])
        if second.wait(20) != 0:
            raise Failed("the second start did not hand its URL over")
        # The group is empty: its window asks whether to close, and Yes does.
        question = self.wait_other_window("Dovra", frame)
        self.shot("news-url-opened")
        self.keys(question, "alt+y")
        self.wait_gone(question)

        # Closing the main window ends the program and records the open
        # windows; the next start shows them again without questions.
        self.close_window(frame)
        if self.wait_exit() != 0:
            raise Failed("dovra ended with a failure")
        ini = open(self.data_file("Dovra.ini"), encoding="utf-8", errors="replace").read()
        if "[Opened]" not in ini:
            raise Failed("Dovra.ini has no [Opened] section after the close")
        self.start_dovra()
        frame = self.wait_window("Dovra")
        time.sleep(1.5)
        if len(self.windows("Dovra")) != 1:
            raise Failed("the second start asked a question")
        self.shot("second-start")
        self.close_window(frame)
        if self.wait_exit() != 0:
            raise Failed("dovra ended with a failure on the second run")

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
