#!/usr/bin/python3
"""The update from one version to the next under Wine, with the real installer and update
program: Kivo installed for the user alone by its installer; the service announces a version;
the file server holds the update program (envio.exe) with its signed manifest.

- An older release, signed, is announced: nothing is offered, nothing changes.
- A later version is announced but the manifest names another: the question comes, "Sim"
  starts nothing, and the start-up goes on to the main window; nothing changes.
- The later version with its own manifest: after "Sim" Kivo ends, the update program
  installs the new version over the old one and starts it; its main window appears by
  itself, and the installed program and its uninstall entry report the new version.

    windows_update_test.py --setup SETUP.exe --update UPDATE.exe --new-version V
                           --kivo-sign KIVO-SIGN.exe --wine-prefix PREFIX
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import practice  # noqa: E402
from patient_path_test import start_xvfb, wait_for_window, window_size, xdotool  # noqa: E402

MAIN_WINDOW = (455, 593)
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kivo"


class Wine:
    def __init__(self, prefix):
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")
        self.env.pop("QT_QPA_PLATFORM", None)
        self.prefix = prefix

    def run(self, *args, timeout=120):
        return subprocess.run(["wine"] + list(args), env=self.env, capture_output=True, text=True,
                              timeout=timeout).stdout.replace("\r", "")

    def start(self, program, display):
        return subprocess.Popen(["wine", program], env=dict(self.env, DISPLAY=display))

    def wait(self):
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=300)

    def end_all(self):
        subprocess.run(["wineserver", "-k"], env=self.env)

    def unix_path(self, windows_path):
        return subprocess.run(["winepath", "-u", windows_path], env=self.env, capture_output=True,
                              text=True).stdout.strip()

    def windows_path(self, unix_path):
        return subprocess.run(["winepath", "-w", unix_path], env=self.env, capture_output=True,
                              text=True).stdout.strip()


def file_version(program):
    """The FileVersion string of a Windows program's version resource."""
    with open(program, "rb") as f:
        data = f.read()
    key = "FileVersion\0".encode("utf-16-le")
    at = data.rfind(key)
    assert at >= 0, "%s has no version resource" % program
    at += len(key)
    while data[at:at + 2] == b"\0\0":  # the padding before the value
        at += 2
    end = at
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[at:end].decode("utf-16-le")


def uninstall_entry_version(wine):
    out = wine.run("reg", "query", UNINSTALL_KEY, "/v", "DisplayVersion")
    return next((line.split()[-1] for line in out.splitlines() if "DisplayVersion" in line), None)


class Scenario:
    """The practice servers, the service's answers, the update program on the server signed
    as `signed_version`, and the machine's settings with the service's key."""

    def __init__(self, wine, opts, public_key, secret_key, announced, signed_version):
        self.wine = wine
        self.service = practice.PracticeService(tempfile.mkdtemp(prefix="kivo-update-"))
        with open(os.path.join(self.service.folder, "service-answers.json"), "w") as f:
            json.dump({"VersaoAtual": announced, "VerificaNumeroSerie": "true",
                       "BuscaNomeCliente": "Paciente de Prática"}, f)
        served = os.path.join(self.service.server, practice.BASE, "envio.exe")
        shutil.copy(opts.update, served)
        out = wine.run(opts.kivo_sign, "sign-update", wine.windows_path(secret_key),
                       wine.windows_path(served), signed_version, "windows-x64")
        assert os.path.exists(served + ".manifest.sig"), "the manifest was not signed: " + out
        with open(os.path.join(self.service.config, "Kivo", "kivo.ini")) as f:
            settings = f.read().replace("extra_drives=" + self.service.card, "extra_drives=")
        machine = os.path.join(wine.prefix, "drive_c", "ProgramData", "Kivo", "kivo.ini")
        os.makedirs(os.path.dirname(machine), exist_ok=True)
        with open(machine, "w") as f:
            f.write(settings + "\n[update]\npublic_key=%s\n" % public_key)
        drive = os.path.join(wine.prefix, "dosdevices", "e:")
        if os.path.lexists(drive):
            os.remove(drive)
        os.symlink(self.service.card, drive)
        self.xvfb, self.display = start_xvfb()

    def main_windows(self):
        return [w for w in xdotool(self.display, "search", "--onlyvisible", "--name", "^Kivo$").split()
                if window_size(self.display, w) == MAIN_WINDOW]

    def questions(self):
        return xdotool(self.display, "search", "--onlyvisible", "--name", "^Velora$").split()

    def answer_yes(self):
        box = wait_for_window(self.display, "Velora", timeout=90)
        xdotool(self.display, "windowfocus", "--sync", box)
        xdotool(self.display, "key", "--window", box, "Return")  # "Sim" is the default

    def close(self):
        self.wine.end_all()
        self.service.stop()
        shutil.rmtree(self.service.folder, ignore_errors=True)
        self.xvfb.terminate()


def run(opts):
    wine = Wine(opts.wine_prefix)
    wine.run(opts.setup, "/S")
    wine.wait()
    local = wine.run("cmd", "/c", "echo %LOCALAPPDATA%").strip()
    folder = os.path.join(wine.unix_path(local), "Programs", "Kivo")
    installed = os.path.join(folder, "kivo.exe")
    assert os.path.exists(installed), "the installer did not install for the user alone"
    old_version = file_version(installed)
    assert uninstall_entry_version(wine) == old_version, "no uninstall entry for the user"

    keys = tempfile.mkdtemp(prefix="kivo-keys-")
    secret_key = os.path.join(keys, "service.key")
    printed = wine.run(opts.kivo_sign, "keygen", wine.windows_path(secret_key))
    public_key = next(line.split("=", 1)[1] for line in printed.splitlines() if line.startswith("public_key="))

    def nothing_changes(announced, signed_version, expect_question):
        s = Scenario(wine, opts, public_key, secret_key, announced, signed_version)
        try:
            program = wine.start(installed, s.display)
            if expect_question:
                s.answer_yes()
            wait_for_window(s.display, "Kivo", timeout=120, size=MAIN_WINDOW)
            assert program.poll() is None, "Kivo ended"
            if not expect_question:
                assert not s.questions(), "an update was offered"
            time.sleep(2)  # an update program, had one started, would be at work by now
            assert file_version(installed) == old_version, "the installed program changed"
            assert uninstall_entry_version(wine) == old_version
        finally:
            s.close()

    # An older release, signed: not offered.
    nothing_changes("2.8", "2.8", expect_question=False)
    # A later version announced, a manifest of another: offered, then nothing starts.
    nothing_changes(opts.new_version, opts.new_version + ".1", expect_question=True)

    # The later version with its own manifest: installed, and started by itself.
    s = Scenario(wine, opts, public_key, secret_key, opts.new_version, opts.new_version)
    try:
        program = wine.start(installed, s.display)
        s.answer_yes()
        program.wait(60)  # Kivo ends for the update program
        wait_for_window(s.display, "Kivo", timeout=180, size=MAIN_WINDOW)
        assert file_version(installed) == opts.new_version, "installed: " + file_version(installed)
        assert uninstall_entry_version(wine) == opts.new_version, uninstall_entry_version(wine)
    finally:
        s.close()
    shutil.rmtree(keys, ignore_errors=True)


def main():
    p = argparse.ArgumentParser()
    for name in ("--setup", "--update", "--new-version", "--kivo-sign", "--wine-prefix"):
        p.add_argument(name, required=True)
    opts = p.parse_args()
    try:
        run(opts)
    except Exception as e:  # noqa: BLE001 - report any failure as the test's
        print("update: FAILED: %s" % e)
        return 1
    print("update: 1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
