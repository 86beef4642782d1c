#!/usr/bin/env python3
"""Resident memory of VellixService before, during and after a mixed load on its local interface.

Starts the built service with folders of its own (as the black-box tests' ServiceRig does) and the
pen simulator's dongle, then for --seconds drives, all on loopback and each with a bounded number
of workers: WebSocket clients of /VellixService that connect, read, send and leave (half of them
without a close frame); floods of connections from another account (--other-uid), which the
service refuses; requests to the routes; bad input (bytes that are no HTTP, a web page's request,
a foreign Host, WebSocket frames that break the protocol or the size limit, a body nested too
deep); the pen's clicks, long presses, battery reports, audio and malformed reports through the
simulator; and with --desktop the laser's keys (Ctrl+Alt+Shift+3, 1, 4) on a private Xvfb.

VmRSS, with its anonymous and file-backed parts, is read before any client, after one client came
and went, at the end of the load and --settle seconds after every client went. --runs N repeats
the whole with a fresh service each time and prints the medians; --service names another build
of the program for before-and-after figures; --wrapper runs it under a tool (heaptrack) and
--hold keeps it after the last figure for a look with gdb (malloc_info) or /proc/PID/smaps.

Run as root from the repository's root after
`scripts/build run_programs vellix-pen-sim vellix_fake_hidapi`:
    bench/memory/mixed_load.py --seconds 120 --runs 3 [--desktop]
"""

import argparse
import base64
import ctypes
import json
import os
import random
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WS_PATH = "/VellixService"
DISCOVERY_KEY = "HKLM\\Software\\Vorn\\Rpc\\VellixService"


def resident_mb(pid, field="VmRSS"):
    """VmRSS, or its parts RssAnon (the heap, stacks) and RssFile (mapped files: code)."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return -1.0


def resident(pid):
    return {part: resident_mb(pid, field)
            for part, field in (("rss", "VmRSS"), ("anon", "RssAnon"), ("file", "RssFile"))}


def thread_count(pid):
    try:
        return len(os.listdir(f"/proc/{pid}/task"))
    except OSError:
        return -1


class Service:
    """The service with a registry, data folder and event folder of its own."""

    def __init__(self, build, program, wrapper, extra_env):
        self.build = build
        self.folder = tempfile.mkdtemp(prefix="vellix-memory-")
        os.chmod(self.folder, 0o755)
        for sub in ("registry", "data", "events", "backlight", "pensim"):
            os.makedirs(os.path.join(self.folder, sub))
        os.chmod(os.path.join(self.folder, "pensim"), 0o700)
        data = os.path.join(self.folder, "data", "tavik", "VellixService")
        os.makedirs(data)
        with open(os.path.join(data, "VellixService.ini"), "w") as ini:
            ini.write(f"[morrit]\nbacklightdir={self.folder}/backlight\n"
                      "[HOLV]\nHOST=127.0.0.1:1\n[VOICE]\nHOST=127.0.0.1:1\n")
        self.pensim_dir = os.path.join(self.folder, "pensim")
        env = {k: v for k, v in os.environ.items() if not k.startswith("VORN_")}
        env.update({
            "DBUS_SYSTEM_BUS_ADDRESS": f"unix:path={self.folder}/no-system-bus",
            "VORN_REGISTRY_DIR": f"{self.folder}/registry",
            "VORN_NAMED_EVENTS_DIR": f"{self.folder}/events",
            "PROGRAMDATA": f"{self.folder}/data",
            "APPDATA": f"{self.folder}/data",
            "VELLIX_PEN_SIM_DIR": self.pensim_dir,
            "VORN_DEVICE_EVENT_SOCKET": f"{self.pensim_dir}/device-events",
            "LD_LIBRARY_PATH": f"{build}/tools/pen_simulator/fake_hidapi",
        })
        env.update(extra_env)
        self.env = env
        command = wrapper + [program or f"{build}/service/app/VellixService"]
        self.process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.pid = self.process.pid
        self.port = self._await_port()

    def service_pid(self):
        """The service's own pid: a wrapper (heaptrack, valgrind) runs it as a child."""
        value = self._record("pid")
        return int(value) if value else self.pid

    def _record(self, name):
        try:
            return subprocess.run([f"{self.build}/framework/linux/registry/vorn-reg", "get",
                                   DISCOVERY_KEY, name], env=self.env, capture_output=True,
                                  text=True, timeout=10).stdout.strip()
        except subprocess.SubprocessError:
            return ""

    def _await_port(self):
        deadline = time.time() + 120
        while time.time() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError(f"the service ended with {self.process.returncode}")
            port = self._record("port")
            if port and self._record("pid"):
                return int(port)
            time.sleep(0.2)
        raise RuntimeError("the service did not publish its port")

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=60)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


class PenSimulator:
    """vellix-pen-sim driven through its standard input."""

    def __init__(self, build, service):
        env = dict(os.environ)
        env["VELLIX_PEN_SIM_DIR"] = service.pensim_dir
        env["VORN_DEVICE_EVENT_SOCKET"] = f"{service.pensim_dir}/device-events"
        self.process = subprocess.Popen([f"{build}/tools/pen_simulator/vellix-pen-sim"], env=env,
                                        stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, text=True)

    def send(self, line):
        try:
            self.process.stdin.write(line + "\n")
            self.process.stdin.flush()
        except (BrokenPipeError, OSError):
            pass

    def stop(self):
        self.send("quit")
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class Desktop:
    """A private Xvfb for the service's desktop, and the QX2 pen's chords typed on it (XTest)."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp",
                                         "-noreset", "-screen", "0", "1280x800x24"],
                                        pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            self.name = ":" + numbers.readline().strip()
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(self.name.encode())
        self.lock = threading.Lock()

    def chord(self, digit):
        """Ctrl+Alt+Shift+digit."""
        names = [b"Control_L", b"Alt_L", b"Shift_L", str(digit).encode()]
        codes = [self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name))
                 for name in names]
        with self.lock:
            for code in codes:
                self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
            for code in reversed(codes):
                self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
            self.x11.XFlush(self.display)

    def stop(self):
        self.process.terminate()
        self.process.wait()


# --- a small WebSocket client ---------------------------------------------------------------

def connect(port, timeout=5.0):
    sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return sock


def read_http_head(sock):
    data = b""
    while b"\r\n\r\n" not in data and len(data) < 65536:
        chunk = sock.recv(4096)
        if not chunk:
            break
        data += chunk
    return data


def ws_open(port, host=None):
    sock = connect(port)
    key = base64.b64encode(os.urandom(16)).decode()
    host = host or f"127.0.0.1:{port}"
    sock.sendall((f"GET {WS_PATH} HTTP/1.1\r\nHost: {host}\r\nUpgrade: websocket\r\n"
                  f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                  "Sec-WebSocket-Version: 13\r\n\r\n").encode())
    head = read_http_head(sock)
    if not head.startswith(b"HTTP/1.1 101"):
        sock.close()
        return None, head
    return sock, head[head.index(b"\r\n\r\n") + 4:]


def ws_frame(opcode, payload, fin=True, mask=True):
    first = (0x80 if fin else 0) | opcode
    length = len(payload)
    if length < 126:
        head = struct.pack("!BB", first, (0x80 if mask else 0) | length)
    elif length < 65536:
        head = struct.pack("!BBH", first, (0x80 if mask else 0) | 126, length)
    else:
        head = struct.pack("!BBQ", first, (0x80 if mask else 0) | 127, length)
    if not mask:
        return head + payload
    key = os.urandom(4)
    masked = bytes(b ^ key[i % 4] for i, b in enumerate(payload))
    return head + key + masked


def drain(sock, seconds):
    """Reads what comes for `seconds` at most, or until the peer ends."""
    deadline = time.time() + seconds
    try:
        while time.time() < deadline:
            sock.settimeout(max(0.001, deadline - time.time()))
            if not sock.recv(65536):
                break
    except OSError:
        pass


def http_request(port, method, target, body=b"", headers=None, host=None):
    sock = connect(port)
    try:
        lines = [f"{method} {target} HTTP/1.1", f"Host: {host or f'127.0.0.1:{port}'}",
                 f"Content-Length: {len(body)}", "Connection: close"]
        for name, value in (headers or {}).items():
            lines.append(f"{name}: {value}")
        sock.sendall(("\r\n".join(lines) + "\r\n\r\n").encode() + body)
        drain(sock, 5)
    finally:
        sock.close()


# --- the load's parts -----------------------------------------------------------------------

class Load:
    def __init__(self, port, until, seed):
        self.port = port
        self.until = until
        self.random = random.Random(seed)
        self.counts = {}
        self.lock = threading.Lock()

    def running(self):
        return time.time() < self.until

    def count(self, what):
        with self.lock:
            self.counts[what] = self.counts.get(what, 0) + 1

    def guarded(self, what, step):
        while self.running():
            try:
                step()
                self.count(what)
            except (OSError, subprocess.SubprocessError):
                self.count(what + " (failed)")

    def websocket_churn(self):
        sock, _ = ws_open(self.port)
        if sock is None:
            raise OSError("handshake refused")
        try:
            drain(sock, 0.05)
            sock.sendall(ws_frame(0x1, json.dumps({"url": "/hello", "data": {}}).encode()))
            if self.random.random() < 0.5:
                sock.sendall(ws_frame(0x8, struct.pack("!H", 1000)))
                drain(sock, 0.2)
        finally:
            sock.close()  # half of them leave without a close frame

    def routes(self):
        target, body = self.random.choice([
            ("/api/v1/buttonFunction/switch", b'{"switch":[1,2]}'),
            ("/api/v1/setFunctionKey", b'{"state":1}'),
            ("/api/v1/switchFunction", b'{"function":2}'),
            ("/api/v1/setBrush", b'{"color":"#ff0000","width":3}'),
            ("/api/v1/buttonFunction/path", b'{"path":"/nowhere/program"}'),
            ("/api/v1/upgradeVersion", b""),
            ("/no/such/route", b"x" * 2000),
        ])
        http_request(self.port, "POST", target, body, {"Content-Type": "application/json"})

    def bad_input(self):
        kind = self.random.randrange(6)
        if kind == 0:  # not HTTP at all
            sock = connect(self.port)
            sock.sendall(os.urandom(self.random.randrange(1, 4096)))
            drain(sock, 0.2)
            sock.close()
        elif kind == 1:  # a web page's request
            http_request(self.port, "POST", "/api/v1/setBrush", b"{}",
                         {"Origin": "http://example.invalid"})
        elif kind == 2:  # a rebinding host name
            http_request(self.port, "GET", "/", host="attacker.invalid")
        elif kind == 3:  # an unmasked, then a reserved-opcode WebSocket frame
            sock, _ = ws_open(self.port)
            if sock:
                sock.sendall(ws_frame(0x1, b"unmasked", mask=False))
                drain(sock, 0.2)
                sock.close()
        elif kind == 4:  # a message over the limit
            sock, _ = ws_open(self.port)
            if sock:
                sock.sendall(ws_frame(0x1, b"a" * (70 * 1024)))
                drain(sock, 0.5)
                sock.close()
        else:  # a body that is no JSON, deeply nested
            http_request(self.port, "POST", "/api/v1/setFunctionKey", b"[" * 5000)

    def other_account_flood(self, uid, burst):
        # Run by another account: connections the service refuses (403) or closes.
        code = (f"import socket\nfor _ in range({burst}):\n"
                f"    s = socket.create_connection(('127.0.0.1', {self.port}), timeout=5)\n"
                "    s.sendall(b'GET / HTTP/1.1\\r\\nHost: 127.0.0.1:%d\\r\\n\\r\\n' % "
                f"{self.port})\n"
                "    try:\n        s.recv(4096)\n    except OSError:\n        pass\n"
                "    s.close()\n")
        subprocess.run(["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups", "--",
                        sys.executable, "-c", code], timeout=120, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def laser(self, desktop):
        """The QX2 pen's keys: laser on, clicks, laser off."""
        desktop.chord(3)
        time.sleep(0.05)
        for _ in range(self.random.randrange(1, 4)):
            desktop.chord(1)
            time.sleep(0.02)
        desktop.chord(4)
        time.sleep(0.05)

    def pen(self, simulator):
        choice = self.random.randrange(10)
        if choice < 4:
            simulator.send("click")
        elif choice < 6:
            simulator.send("press")
        elif choice < 8:  # malformed reports: wrong lengths, unknown commands, noise
            size = self.random.randrange(1, 70)
            simulator.send("report " + " ".join(f"{b:02x}" for b in os.urandom(size)))
        elif choice == 8:
            simulator.send(f"battery {self.random.randrange(101)}")
        else:
            simulator.send("voice")
        time.sleep(0.01)


STAGES = ("before", "one client", "end", "settled")


def one_client(port, seconds):
    """One client as the assistant is: it connects, takes the open pushes and leaves. The first
    connection starts what every later one finds ready (the update check's HTTP client)."""
    sock, _ = ws_open(port)
    if sock:
        drain(sock, seconds)
        sock.sendall(ws_frame(0x8, struct.pack("!H", 1000)))
        drain(sock, 1)
        sock.close()


def one_run(args, run_index):
    build = os.path.abspath(args.build)
    wrapper = args.wrapper.split() if args.wrapper else []
    extra_env = dict(item.split("=", 1) for item in args.env)
    desktop = Desktop() if args.desktop else None
    if desktop:
        extra_env.setdefault("VORN_DESKTOP_DISPLAY", desktop.name)
        extra_env.setdefault("VORN_SESSION_UID", str(os.getuid()))
    service = Service(build, args.service, wrapper, extra_env)
    simulator = None
    try:
        pid = service.service_pid()
        time.sleep(args.warmup)
        figures = {"before": resident(pid)}
        one_client(service.port, 2)
        time.sleep(args.settle)
        figures["one client"] = resident(pid)
        simulator = PenSimulator(build, service)
        time.sleep(1)
        simulator.send("present external")
        time.sleep(0.5)
        simulator.send("pen qx1")
        load = Load(service.port, time.time() + args.seconds, args.seed + run_index)
        workers = []

        def spawn(what, step, count):
            for _ in range(count):
                workers.append(threading.Thread(target=load.guarded, args=(what, step)))

        spawn("websocket", load.websocket_churn, args.websocket_workers)
        spawn("route", load.routes, 1)
        spawn("bad input", load.bad_input, 1)
        spawn("pen", lambda: load.pen(simulator), 1)
        if desktop:
            http_request(service.port, "POST", "/api/v1/setFunctionKey", b'{"enable":true}')
            spawn("laser", lambda: load.laser(desktop), 1)
        if args.other_uid >= 0:
            spawn("other account burst",
                  lambda: load.other_account_flood(args.other_uid, args.burst), 2)
        for worker in workers:
            worker.start()
        for worker in workers:
            worker.join()
        figures["end"] = resident(pid)
        simulator.send("unpen")
        simulator.stop()
        simulator = None
        time.sleep(args.settle)
        figures["settled"] = resident(pid)
        figures["threads"] = thread_count(pid)
        figures["counts"] = load.counts
        if args.hold:
            print(f"service pid {pid} held for {args.hold:.0f} s", file=sys.stderr, flush=True)
            time.sleep(args.hold)
        return figures
    finally:
        if simulator:
            simulator.stop()
        service.stop()
        if desktop:
            desktop.stop()


def describe(figures):
    return ", ".join(f"{stage} {figures[stage]['rss']:.1f} ({figures[stage]['anon']:.1f} anon + "
                     f"{figures[stage]['file']:.1f} file)" for stage in STAGES)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--service", default="",
                        help="another build of the program (beside its subsystem folders)")
    parser.add_argument("--seconds", type=float, default=120)
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--warmup", type=float, default=5, help="seconds before the first figure")
    parser.add_argument("--settle", type=float, default=15,
                        help="seconds after the load before the last figure")
    parser.add_argument("--websocket-workers", type=int, default=3)
    parser.add_argument("--other-uid", type=int, default=65534,
                        help="the account that floods; -1 for none")
    parser.add_argument("--burst", type=int, default=200)
    parser.add_argument("--desktop", action="store_true",
                        help="give the service a private Xvfb and press the laser's keys there")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--wrapper", default="", help="e.g. 'heaptrack -o /tmp/vellix'")
    parser.add_argument("--env", action="append", default=[], help="NAME=VALUE for the service")
    parser.add_argument("--hold", type=float, default=0,
                        help="seconds to keep the service after the last figure (to inspect it)")
    args = parser.parse_args()
    results = []
    for run in range(args.runs):
        figures = one_run(args, run)
        results.append(figures)
        print(f"run {run + 1}, MB: {describe(figures)}; threads {figures['threads']}; "
              f"{json.dumps(figures['counts'])}", flush=True)
    if args.runs > 1:
        median = {stage: {part: statistics.median(r[stage][part] for r in results)
                          for part in ("rss", "anon", "file")} for stage in STAGES}
        print(f"median of {args.runs}, MB: {describe(median)}; settled/before "
              f"{median['settled']['rss'] / median['before']['rss']:.2f}, settled/one client "
              f"{median['settled']['rss'] / median['one client']['rss']:.2f}")


if __name__ == "__main__":
    main()
