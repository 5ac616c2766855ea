#!/usr/bin/python3
"""Makes a crash of any program under Wine fail the test that ran it, with its backtrace.

When a program raises an exception that nothing handles, Wine starts the debugger that the
prefix's AeDebug key names. `watch` names winedbg there in its automatic mode, which writes
the backtrace and ends the program without a dialog, and sends what it writes to a log in
the prefix. `check` fails, printing that log, when anything crashed since the last check:
a crash counts wherever it happens, after the last check of a sending, at exit, or in a
thread that ends.

    wine_crashes.py watch --wine-prefix PREFIX
    wine_crashes.py check --wine-prefix PREFIX --after WHAT
"""

import argparse
import os
import subprocess
import sys

LOG = "kivo-crashes.log"  # in the prefix's C:


def wine(prefix, *args):
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")
    subprocess.run(["wine"] + list(args), env=env, check=True, capture_output=True)


def watch(prefix):
    aedebug = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug"
    wine(prefix, "reg", "add", aedebug, "/v", "Debugger", "/d",
         "cmd /c C:\\windows\\system32\\winedbg.exe --auto %ld %ld >>C:\\" + LOG + " 2>&1", "/f")
    wine(prefix, "reg", "add", aedebug, "/v", "Auto", "/d", "1", "/f")
    wine(prefix, "reg", "add", r"HKCU\Software\Wine\WineDbg", "/v", "ShowCrashDialog",
         "/t", "REG_DWORD", "/d", "0", "/f")
    # The registry reaches the disk when the session ends by itself.
    subprocess.run(["wineserver", "-w"], env=dict(os.environ, WINEPREFIX=prefix), check=True)


def check(prefix, after):
    """Raises AssertionError with the backtraces of whatever crashed since the last check."""
    log = os.path.join(prefix, "drive_c", LOG)
    if not os.path.exists(log):
        return
    with open(log, errors="replace") as f:
        text = f.read()
    os.remove(log)
    raise AssertionError("a program crashed under Wine during %s:\n%s" % (after, text))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("action", choices=["watch", "check"])
    p.add_argument("--wine-prefix", required=True)
    p.add_argument("--after", default="the run")
    opts = p.parse_args()
    if opts.action == "watch":
        watch(opts.wine_prefix)
        return 0
    try:
        check(opts.wine_prefix, opts.after)
    except AssertionError as e:
        print(e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
