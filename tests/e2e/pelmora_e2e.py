"""End-to-end harness: the real pelmora under Xvfb, driven over AT-SPI.

A Session starts, in a private temporary folder, an X server, a D-Bus session
bus, the AT-SPI bus and `pelmora --simulate --data-dir <tmp>/data`, and stops
all of them again, also when a test fails. Controls are found by role and
name, pressed through their "press" action, and read (states, values,
texts). Every wait has a deadline and fails with a description of what it
waited for.

Run with /usr/bin/python3: Debian's pyatspi is installed for that python
only. See README.md beside this file.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import warnings

# Waits are polls against a deadline; a loaded CI machine gets the same tests
# with longer deadlines through PELMORA_E2E_TIMEOUT_SCALE.
TIMEOUT_SCALE = float(os.environ.get("PELMORA_E2E_TIMEOUT_SCALE", "1"))
DEFAULT_TIMEOUT = 30.0
POLL_INTERVAL = 0.05

_MARKER = "PELMORA_E2E_RUN"


# Roles of the controls a user acts on, and whether they must offer "press".
INTERACTIVE = {
    "push button": True,
    "radio button": True,
    "page tab": True,
    "check box": True,
    "combo box": True,
    "list item": True,
    "tree item": True,
    "slider": False,
    "text": False,
    "entry": False,
    "password text": False,
}


class WaitTimeout(AssertionError):
    pass


class ProgramEnded(AssertionError):
    """The program under test is gone: no wait can succeed any more."""


def wait_for(predicate, what, timeout=DEFAULT_TIMEOUT):
    """Polls predicate until it returns something true; returns that value.

    Exceptions of the AT-SPI client while the tree changes count as "not
    yet". Fails with `what` when the deadline passes.
    """
    deadline = time.monotonic() + timeout * TIMEOUT_SCALE
    last_error = None
    while True:
        try:
            value = predicate()
            if value:
                return value
        except ProgramEnded:
            raise
        except Exception as e:  # the object went away, the bus is still starting...
            last_error = e
        if time.monotonic() >= deadline:
            detail = f" (last error: {last_error})" if last_error else ""
            raise WaitTimeout(f"timed out after {timeout * TIMEOUT_SCALE:.0f} s waiting for {what}{detail}")
        time.sleep(POLL_INTERVAL)


def _read_line(fd, timeout):
    """One line from a pipe, within the deadline."""
    import select
    data = b""
    deadline = time.monotonic() + timeout * TIMEOUT_SCALE
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise WaitTimeout(f"timed out reading from a starting service (got {data!r})")
        chunk = os.read(fd, 256)
        if not chunk:
            break
        data += chunk
    return data.decode().strip()


def _processes_with_marker(value):
    """PIDs of our own processes started for this session (they carry the marker)."""
    needle = f"{_MARKER}={value}".encode()
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                if needle in f.read().split(b"\0"):
                    pids.append(int(entry))
        except OSError:
            pass
    return pids


class Session:
    """One private desktop with the program in it.

    with Session() as s:
        s.press(s.find("push button", "Close"))
    """

    def __init__(self, simulate="gm1,gm2", args=(), data_dir=None, binary=None, fresh=False):
        self.binary = binary or os.environ.get("PELMORA_BIN") or shutil.which("pelmora")
        if not self.binary:
            raise RuntimeError("set PELMORA_BIN to the pelmora program")
        self.ctl_binary = os.environ.get("PELMORACTL_BIN") or os.path.join(
            os.path.dirname(os.path.dirname(os.path.dirname(self.binary))), "tools", "pelmoractl", "pelmoractl")
        self.simulate = simulate
        self.args = list(args)
        self.fresh = fresh
        self.tmp = tempfile.mkdtemp(prefix="pelmora-e2e-")
        self.data_dir = data_dir or os.path.join(self.tmp, "data")
        self.env = None
        self.app_proc = None
        self._services = []
        self._app = None
        self._atspi = None

    # --- life -------------------------------------------------------------
    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def start(self):
        runtime = os.path.join(self.tmp, "runtime")
        os.makedirs(runtime, mode=0o700)
        env = dict(os.environ)
        for key in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS",
                    "SESSION_MANAGER", "QT_QPA_PLATFORM", "NO_AT_BRIDGE"):
            env.pop(key, None)
        env.update({
            _MARKER: self.tmp,
            "XDG_RUNTIME_DIR": runtime,
            "XDG_CONFIG_HOME": os.path.join(self.tmp, "config"),
            "XDG_DATA_HOME": os.path.join(self.tmp, "share"),
            "XDG_CACHE_HOME": os.path.join(self.tmp, "cache"),
            "HOME": self.tmp,
        })
        self.env = env
        self._start_xvfb()
        self._start_dbus()
        self._start_service(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], "at-spi-bus-launcher")
        self._connect_client()
        self.start_app()

    def _spawn(self, argv, name, **kw):
        log = open(os.path.join(self.tmp, f"{name}.log"), "ab")
        proc = subprocess.Popen(argv, env=self.env, stdin=subprocess.DEVNULL, stdout=kw.pop("stdout", log),
                                stderr=log, start_new_session=True, **kw)
        log.close()
        self._services.append(proc)
        return proc

    def _start_xvfb(self):
        r, w = os.pipe()
        try:
            self._spawn(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                         # No reset when the last client leaves (the AT-SPI bus launcher
                         # connects only briefly): clients connecting then would be refused.
                         "-noreset"],
                        "xvfb", pass_fds=(w,))
            os.close(w)
            w = -1
            self.env["DISPLAY"] = ":" + _read_line(r, 30)
        finally:
            os.close(r)
            if w >= 0:
                os.close(w)

    def _start_dbus(self):
        # dbus-daemon in the foreground: its PID is ours to stop.
        r, w = os.pipe()
        try:
            self._spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--print-address={w}"], "dbus",
                        pass_fds=(w,))
            os.close(w)
            w = -1
            self.env["DBUS_SESSION_BUS_ADDRESS"] = _read_line(r, 30)
        finally:
            os.close(r)
            if w >= 0:
                os.close(w)

    def _start_service(self, argv, name):
        self._spawn(argv, name)

    def _connect_client(self):
        # The client library finds the AT-SPI bus through the session bus it
        # sees at import time.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.env["DBUS_SESSION_BUS_ADDRESS"]
        os.environ["DISPLAY"] = self.env["DISPLAY"]
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            import pyatspi  # noqa: E402 (needs the bus address above)
        # pyatspi calls deprecated libatspi functions on every action.
        warnings.filterwarnings("ignore", category=DeprecationWarning, module="pyatspi")
        self._atspi = pyatspi
        wait_for(lambda: self._bus_ready(), "the AT-SPI bus")

    def _bus_ready(self):
        out = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
            env=self.env, capture_output=True, timeout=10 * TIMEOUT_SCALE)
        return out.returncode == 0 and b"unix:" in out.stdout

    def start_app(self, args=None, simulate=None):
        """Starts pelmora (again, after stop_app) on the running bus and waits for its main window."""
        argv = [self.binary]
        sim = self.simulate if simulate is None else simulate
        if sim:
            argv.append(f"--simulate={sim}")
        if self.fresh:
            argv.append("--simulate-fresh")
        argv += ["--data-dir", self.data_dir]
        argv += self.args if args is None else list(args)
        env = dict(self.env)
        env.update({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_ACCESSIBILITY": "1", "QT_QPA_PLATFORM": "xcb"})
        log = open(os.path.join(self.tmp, "pelmora.log"), "ab")
        self.app_proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                         start_new_session=True)
        log.close()
        self._app = None
        self.main_window = wait_for(lambda: self._first_window(), "the main window on the AT-SPI bus")
        return self.main_window

    def stop_app(self, timeout=20):
        """Ends pelmora as SIGTERM does (like "Exit"); returns its exit code."""
        proc, self.app_proc = self.app_proc, None
        self._app = None
        if not proc:
            return None
        if proc.poll() is None:
            proc.send_signal(signal.SIGTERM)
            try:
                return proc.wait(timeout * TIMEOUT_SCALE)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
                raise WaitTimeout("pelmora did not end within the deadline after SIGTERM")
        return proc.returncode

    def stop(self):
        """Stops everything this session started; safe to call more than once."""
        try:
            if self.app_proc:
                try:
                    self.stop_app()
                except WaitTimeout:
                    pass
            for proc in reversed(self._services):
                if proc.poll() is None:
                    proc.terminate()
            for proc in reversed(self._services):
                try:
                    proc.wait(10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
            self._services = []
            # Helpers the services started themselves (the AT-SPI bus, the
            # registry) carry the session's marker.
            for pid in _processes_with_marker(self.tmp):
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        finally:
            if os.environ.get("PELMORA_E2E_KEEP"):
                print(f"e2e: kept {self.tmp}", file=sys.stderr)
            else:
                shutil.rmtree(self.tmp, ignore_errors=True)

    def log_tail(self, lines=40):
        """The last lines the program wrote (for failure messages)."""
        path = os.path.join(self.tmp, "pelmora.log")
        try:
            with open(path, errors="replace") as f:
                return "".join(f.readlines()[-lines:])
        except OSError:
            return ""

    # --- the tree -----------------------------------------------------------
    @property
    def atspi(self):
        return self._atspi

    def application(self):
        """The program's application object on the bus, or None."""
        if self._app is not None:
            return self._app
        if not self.app_proc or self.app_proc.poll() is not None:
            raise ProgramEnded("pelmora is not running:\n" + self.log_tail())
        desktop = self._atspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == self.app_proc.pid:
                    # Read through to the program every time: states and names
                    # change under the test.
                    app.set_cache_mask(self._atspi.Atspi.Cache.NONE)
                    self._app = app
                    return app
            except Exception:
                continue
        return None

    def windows(self):
        """The program's top-level windows that are showing."""
        app = self.application()
        if app is None:
            return []
        result = []
        for i in range(app.childCount):
            w = app.getChildAtIndex(i)
            if w is not None and self.is_showing(w):
                result.append(w)
        return result

    def _first_window(self):
        ws = self.windows()
        return ws[0] if ws else None

    def window(self, name=None, role=None, timeout=DEFAULT_TIMEOUT):
        """Waits for a showing top-level window with this name and/or role."""
        def match():
            for w in self.windows():
                if (name is None or w.name == name) and (role is None or w.getRoleName() == role):
                    return w
            return None
        return wait_for(match, f"a window {role or ''} {name!r}")

    def walk(self, root=None, showing_only=True):
        """Every object under root (default: every window), depth first."""
        roots = [root] if root is not None else self.windows()
        stack = list(reversed(roots))
        while stack:
            node = stack.pop()
            if node is None:
                continue
            if showing_only and node not in roots and not self.is_showing(node):
                continue
            yield node
            children = [node.getChildAtIndex(i) for i in range(node.childCount)]
            stack.extend(reversed(children))

    def find_all(self, role=None, name=None, root=None, showing_only=True):
        return [n for n in self.walk(root, showing_only)
                if (role is None or n.getRoleName() == role) and (name is None or n.name == name)]

    def find(self, role, name, root=None, timeout=DEFAULT_TIMEOUT, showing_only=True):
        """Waits for one object of this role (AT-SPI role name, e.g. "push button") and name."""
        def match():
            found = self.find_all(role, name, root, showing_only)
            return found[0] if found else None
        try:
            return wait_for(match, f"a {role} named {name!r}", timeout)
        except WaitTimeout as e:
            raise WaitTimeout(f"{e}\nshowing: {self.describe(root)}") from None

    def describe(self, root=None):
        """A short text of the showing tree, for failure messages."""
        try:
            return "; ".join(f"{n.getRoleName()} {n.name!r}" for n in self.walk(root))
        except Exception as e:
            return f"(tree not readable: {e})"

    # --- reading ------------------------------------------------------------
    def states(self, acc):
        """The object's states as a set of names ("focused", "checked", ...)."""
        state_set = acc.getState()
        return {self._atspi.stateToString(s) for s in state_set.getStates()}

    def is_showing(self, acc):
        return "showing" in self.states(acc)

    def wait_state(self, acc, state, present=True, timeout=DEFAULT_TIMEOUT):
        wait_for(lambda: (state in self.states(acc)) == present,
                 f"{acc.getRoleName()} {acc.name!r} to {'have' if present else 'lose'} the state {state}", timeout)

    def wait_name(self, acc, name, timeout=DEFAULT_TIMEOUT):
        wait_for(lambda: acc.name == name, f"{acc.getRoleName()} to be named {name!r} (is {acc.name!r})", timeout)

    def value(self, acc):
        return acc.queryValue().currentValue

    def text(self, acc):
        t = acc.queryText()
        return t.getText(0, t.characterCount)

    def action_names(self, acc):
        try:
            action = acc.queryAction()
        except NotImplementedError:
            return []
        return [action.getName(i) for i in range(action.nActions)]

    def coverage(self, root=None):
        """(covered, total, missing) over the showing interactive controls under root: a
        control counts when it has a name and, where it acts, the "press" action."""
        covered, total, missing = 0, 0, []
        for node in self.walk(root):
            role = node.getRoleName()
            if role not in INTERACTIVE:
                continue
            total += 1
            actions = self.action_names(node)
            ok = bool(node.name.strip()) and (not INTERACTIVE[role] or "press" in [a.lower() for a in actions])
            if ok:
                covered += 1
            else:
                missing.append(f"{role} {node.name!r} actions={actions}")
        return covered, total, missing

    def assert_covered(self, root, label):
        """Fails unless every showing interactive control under root is covered; prints the figure."""
        covered, total, missing = self.coverage(root)
        if missing or total == 0:
            raise AssertionError(f"{label}: {covered}/{total} accessible; missing {missing}\n{self.describe(root)}")
        print(f"coverage {label}: {covered}/{total}", file=sys.stderr)

    # --- acting -------------------------------------------------------------
    def do_action(self, acc, name):
        names = self.action_names(acc)
        lowered = [n.lower() for n in names]
        if name.lower() not in lowered:
            raise AssertionError(f"{acc.getRoleName()} {acc.name!r} has no action {name!r} (has {names})")
        if not acc.queryAction().doAction(lowered.index(name.lower())):
            raise AssertionError(f"the action {name!r} of {acc.name!r} failed")

    def press(self, acc):
        """Acts as a click on the control."""
        self.do_action(acc, "press")

    def press_named(self, role, name, root=None):
        self.press(self.find(role, name, root))

    KEYSYMS = {"Tab": 0xFF09, "Return": 0xFF0D, "space": 0x20, "Escape": 0xFF1B, "Left": 0xFF51,
               "Up": 0xFF52, "Right": 0xFF53, "Down": 0xFF54, "Home": 0xFF50, "End": 0xFF57}
    SHIFT_MASK = 1

    def key(self, name, shift=False):
        """Types a key into the focused window ("Tab", "space", "Return", "Escape", arrows, or a
        character), through the X server as a keyboard would."""
        registry = self._atspi.Registry
        keysym = self.KEYSYMS.get(name, ord(name) if len(name) == 1 else None)
        if keysym is None:
            raise AssertionError(f"no key named {name}")
        synth = self._atspi.Atspi.KeySynthType
        if shift:
            registry.generateKeyboardEvent(self.SHIFT_MASK, None, synth.LOCKMODIFIERS)
        try:
            registry.generateKeyboardEvent(keysym, None, synth.SYM)
        finally:
            if shift:
                registry.generateKeyboardEvent(self.SHIFT_MASK, None, synth.UNLOCKMODIFIERS)

    def focused(self):
        """The object that has the keyboard focus, or None."""
        for n in self.walk():
            if "focused" in self.states(n):
                return n
        return None

    # --- files and the emulated mice ----------------------------------------
    def data_path(self, *parts):
        return os.path.join(self.data_dir, *parts)

    def read_file(self, *parts):
        with open(self.data_path(*parts), errors="replace") as f:
            return f.read()

    def ctl(self, *args, simulate=None, fresh=False, check=True):
        """Runs pelmoractl on the session's data root; returns its standard output."""
        argv = [self.ctl_binary]
        sim = self.simulate if simulate is None else simulate
        if sim:
            argv.append(f"--simulate={sim}")
        if fresh:
            argv.append("--simulate-fresh")
        argv += ["--data-dir", self.data_dir, *args]
        out = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=60 * TIMEOUT_SCALE)
        if check and out.returncode != 0:
            raise AssertionError(f"{' '.join(argv)} failed ({out.returncode}): {out.stderr}")
        return out.stdout


class SessionTestCase(unittest.TestCase):
    """A test class whose tests share one running program.

    Set SESSION_ARGS (a dict of Session arguments) in the subclass. self.s is
    the session; a failing test adds the program's last log lines.
    """

    SESSION_ARGS = {}
    s = None

    @classmethod
    def setUpClass(cls):
        cls.s = Session(**cls.SESSION_ARGS)
        try:
            cls.s.start()
        except BaseException:
            cls.s.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.s:
            cls.s.stop()

    def run(self, result=None):
        return super().run(result)

    def tearDown(self):
        # The program must have survived the test.
        if self.s.app_proc is not None and self.s.app_proc.poll() is not None:
            self.fail(f"pelmora ended with {self.s.app_proc.returncode}:\n{self.s.log_tail()}")


def main():
    unittest.main(verbosity=2)
