#!/usr/bin/python3
"""The whole path a patient takes, through the real window system: the kivo program runs
under Xvfb against the practice service with the sample card; the test starts "Envie seus
dados" with the keyboard alone (one Space), answers the success box, checks what reached
the file server and the service, and closes the program with the X server's own pointer.
On Linux it also starts Kivo a second time while the first still waits for the service at
start-up: the second must end at once, and the first show its window only once it is ready.

The path runs against a file server that speaks MLSD, and against one that lists as IIS does
(no MLSD, MS-DOS listings), as the service's own server does, with the parallel sending and
with one connection; --sendings N runs each of the IIS-like paths N times in a row.

    patient_path_test.py --kivo PATH [--wine-prefix PREFIX] [--sendings N]

With --wine-prefix the program is the Windows build, run under Wine in that prefix: the card
is drive E: and the settings are the machine's own (ProgramData\Kivo\kivo.ini), as an
operator sets them for every user of a computer. A program that crashes under Wine fails the
path it was on, with its backtrace (wine_crashes.py).
"""

import argparse
import filecmp
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import practice  # noqa: E402
import wine_crashes  # noqa: E402


def xdotool(display, *args, timeout=30):
    env = dict(os.environ, DISPLAY=display)
    return subprocess.run(["xdotool"] + list(args), env=env, capture_output=True, text=True,
                          timeout=timeout).stdout.strip()


def wait_for_window(display, name, timeout=60, size=None):
    """The last visible window so named to appear; of that size, when one is given (the
    splash window carries the program's name too)."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        ids = xdotool(display, "search", "--onlyvisible", "--name", "^%s$" % name).split()
        if size:
            ids = [w for w in ids if window_size(display, w) == size]
        if ids:
            return ids[-1]
        time.sleep(0.2)
    raise AssertionError("no window named %r%s appeared; %s" % (
        name, " of size %dx%d" % size if size else "", visible_windows(display)))


def window_size(display, window):
    g = geometry(display, window)
    return g.get("WIDTH"), g.get("HEIGHT")


def geometry(display, window):
    values = {}
    for line in xdotool(display, "getwindowgeometry", "--shell", window).splitlines():
        key, _, value = line.partition("=")
        values[key] = int(value) if value.lstrip("-").isdigit() else value
    return values


def visible_windows(display):
    """Each visible window's name and size, to tell what stood in the main window's place."""
    found = []
    for window in xdotool(display, "search", "--onlyvisible", "--name", ".").split():
        found.append("%r %sx%s" % ((xdotool(display, "getwindowname", window),) +
                                   window_size(display, window)))
    return "visible windows: " + (", ".join(found) or "none")


def start_xvfb():
    """An X server on the first free display from :90 on, once it answers."""
    number = next(n for n in range(90, 200)
                  if not os.path.exists("/tmp/.X%d-lock" % n)
                  and not os.path.exists("/tmp/.X11-unix/X%d" % n))
    display = ":%d" % number
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            stderr=subprocess.DEVNULL)
    deadline = time.time() + 20
    while subprocess.run(["xdpyinfo", "-display", display], capture_output=True).returncode != 0:
        if time.time() > deadline or xvfb.poll() is not None:
            raise AssertionError("Xvfb on %s does not answer" % display)
        time.sleep(0.1)
    return xvfb, display


def same_tree(left, right):
    compared = filecmp.dircmp(left, right)
    if compared.left_only or compared.right_only or compared.diff_files or compared.funny_files:
        return False
    _, mismatch, errors = filecmp.cmpfiles(left, right, compared.common_files, shallow=False)
    return not mismatch and not errors and all(
        same_tree(os.path.join(left, d), os.path.join(right, d)) for d in compared.common_dirs)


def end_wine_session(wine_prefix):
    """Ends the prefix's Wine processes. A Wine session keeps the X server it started with
    (none, for the test programs): Kivo's windows would go there, not to this scenario's."""
    env = dict(os.environ, WINEPREFIX=wine_prefix)
    subprocess.run(["wineserver", "-k"], env=env)
    subprocess.run(["wineserver", "-w"], env=env)


def clean_up(program, service, xvfb, wine_prefix=None):
    """Ends what a scenario started, whatever became of it. Under Wine the prefix's own
    processes end too (a debugger writing a crash's backtrace is let finish first): a Wine
    session outlives the X server it started on, and the next scenario's windows would go
    to that lost display."""
    if program.poll() is None:
        program.kill()
    if wine_prefix:
        try:
            subprocess.run(["wineserver", "-w"], env=dict(os.environ, WINEPREFIX=wine_prefix),
                           timeout=15)
        except subprocess.TimeoutExpired:
            pass
        end_wine_session(wine_prefix)
    service.stop()
    shutil.rmtree(service.folder, ignore_errors=True)
    xvfb.terminate()


def start_kivo(kivo, service, display, wine_prefix):
    env = service.environment()
    env["DISPLAY"] = display
    if not wine_prefix:
        env["QT_QPA_PLATFORM"] = "xcb"
        return subprocess.Popen([kivo], env=env)
    env.pop("QT_QPA_PLATFORM", None)
    env.update(WINEPREFIX=wine_prefix, WINEDEBUG="-all")
    end_wine_session(wine_prefix)
    drive = os.path.join(wine_prefix, "dosdevices", "e:")
    if os.path.lexists(drive):
        os.remove(drive)
    os.symlink(service.card, drive)
    with open(os.path.join(service.config, "Kivo", "kivo.ini")) as f:
        settings = re.sub(r"(?m)^extra_drives=.*$", "extra_drives=", f.read())
    machine_settings = os.path.join(wine_prefix, "drive_c", "ProgramData", "Kivo", "kivo.ini")
    os.makedirs(os.path.dirname(machine_settings), exist_ok=True)
    with open(machine_settings, "w") as f:
        f.write(settings)
    return subprocess.Popen(["wine", kivo], env=env)


def run(kivo, wine_prefix, iis=False, connections=None):
    xvfb, display = start_xvfb()
    service = practice.PracticeService(tempfile.mkdtemp(prefix="kivo-patient-"), iis=iis,
                                       connections=connections)
    program = start_kivo(kivo, service, display, wine_prefix)
    try:
        run_path(program, service, display)
    except AssertionError as e:
        if program.poll() is not None:
            raise AssertionError("%s; Kivo had ended with exit code %s" % (e, program.returncode))
        raise
    finally:
        clean_up(program, service, xvfb, wine_prefix)


def run_path(program, service, display):
    """Sends the card by keyboard, checks what arrived, and closes Kivo with the pointer."""
    main = wait_for_window(display, "Kivo", size=(455, 593))
    g = geometry(display, main)
    # By keyboard alone: the window opens with "Envie seus dados" focused, so one press of
    # Space sends the card.
    xdotool(display, "windowfocus", "--sync", main)
    xdotool(display, "key", "--window", main, "space")

    box = wait_for_window(display, "Velora", timeout=120)
    xdotool(display, "windowfocus", "--sync", box)
    xdotool(display, "key", "--window", box, "Return")
    deadline = time.time() + 30
    while xdotool(display, "search", "--onlyvisible", "--name", "^Velora$") and time.time() < deadline:
        time.sleep(0.2)

    uploads = os.listdir(service.uploads)
    assert len(uploads) == 1 and uploads[0].startswith(practice.SERIAL + "_"), uploads
    assert same_tree(service.card, os.path.join(service.uploads, uploads[0])), "upload differs"
    with open(service.requests) as f:
        requests = [json.loads(line) for line in f]
    told = [r for r in requests if r["method"] == "EnviaEmailS9"]
    assert len(told) == 1, told
    path = "/" + practice.BASE.replace(os.sep, "/") + "/Uploads/" + uploads[0]
    assert [(p["name"], p["value"]) for p in told[0]["parameters"]] == [
        ("NumeroSerie", practice.SERIAL), ("Path", path)], told[0]

    # The close mark, at 424,16, ends the program. The action may still be finishing
    # (it looks for new parameters after the box), and clicks made meanwhile are
    # dropped, so click again until the program has ended.
    xdotool(display, "mousemove", "--sync", str(g["X"] + 432), str(g["Y"] + 24))
    deadline = time.time() + 60
    while program.poll() is None and time.time() < deadline:
        xdotool(display, "click", "1")
        try:
            program.wait(2)
        except subprocess.TimeoutExpired:
            pass
    assert program.poll() == 0, "the close mark did not end the program"


def second_start_during_start_up(kivo):
    """A second start while the first Kivo still waits for the service: the second ends at
    once, and the first shows its main window only when its start-up is done."""
    xvfb, display = start_xvfb()
    service = practice.PracticeService(tempfile.mkdtemp(prefix="kivo-second-"))
    with open(os.path.join(service.folder, "service-answers.json"), "w") as f:
        json.dump({"VersaoAtual": "2.9", "delay_ms": {"VersaoAtual": 3000}}, f)  # twice at start
    env = service.environment()
    env.update(DISPLAY=display, QT_QPA_PLATFORM="xcb")
    first = subprocess.Popen([kivo], env=env)
    try:
        # The splash, which has no title: Kivo's first window, not yet the main one.
        deadline = time.time() + 30
        while not xdotool(display, "search", "--onlyvisible", "--class", "kivo"):
            assert time.time() < deadline, "no splash appeared; " + visible_windows(display)
            time.sleep(0.1)
        second = subprocess.Popen([kivo], env=env)
        assert second.wait(15) == 0, "the second start did not end"
        early = time.time() + 2
        while time.time() < early:
            main_windows = [w for w in xdotool(display, "search", "--onlyvisible", "--name", "^Kivo$").split()
                            if window_size(display, w) == (455, 593)]
            assert not main_windows, "the main window came up during start-up"
            time.sleep(0.1)
        wait_for_window(display, "Kivo", size=(455, 593))
        assert first.poll() is None, "the first Kivo ended"
    finally:
        clean_up(first, service, xvfb)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--kivo", required=True)
    p.add_argument("--wine-prefix")
    p.add_argument("--sendings", type=int, default=1)
    opts = p.parse_args()
    scenarios = [("patient path", lambda: run(opts.kivo, opts.wine_prefix))]
    for how, connections in (("parallel", None), ("one connection", 1)):
        for n in range(1, opts.sendings + 1):
            scenarios.append(("patient path, IIS-like server, %s, sending %d" % (how, n),
                              lambda c=connections: run(opts.kivo, opts.wine_prefix, True, c)))
    if opts.wine_prefix:
        wine_crashes.watch(opts.wine_prefix)
    else:
        scenarios.append(("second start during start-up", lambda: second_start_during_start_up(opts.kivo)))
    failed = 0
    for name, scenario in scenarios:
        try:
            try:
                scenario()
            finally:
                if opts.wine_prefix:
                    wine_crashes.check(opts.wine_prefix, name)
        except Exception as e:  # noqa: BLE001 - report any failure as the test's
            print("%s: FAILED: %s" % (name, e))
            failed += 1
    print("%d passed, %d failed" % (len(scenarios) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
