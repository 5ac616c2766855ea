#!/usr/bin/python3
"""A practice run of Kivo: a local file server and service on loopback, a sample card, and
the program pointed at them through a settings folder of its own.

    scripts/practice.py [--non-client] [--service-down] [--iis] [--connections N]
                        [--kivo PATH] [--folder DIR]

Everything lives in one folder (build/practice by default): the sample card (card/), the
file server's files (server/, uploads under server/Lunvik/velora.example/wwwroot/
VazudideVeroz/Uploads/), the service's request log (service-requests.jsonl) and the
settings (config/Kivo/kivo.ini). When Kivo closes, both servers stop. With --iis the file
server speaks as the service's own does: no MLSD, listings in the MS-DOS form.
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SUPPORT = os.path.join(ROOT, "tests", "support")
SERIAL = "23222849021"
SITE = "velora.example"
BASE = os.path.join("Lunvik", SITE, "wwwroot", "VazudideVeroz")
PASSWORD = "pratica"
NAMESPACE = "http://velora.example/kivo/ws/VazudideVeroz"


def write(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(content)


def lay_out_card(card):
    """A ResMed AirSense 10 card with three nights of data."""
    lines = ["#IMF 0001", "#VIR 0064", "#RIR 0064", "#PVR 0064", "#PVD 001A",
             "#CID CX036-001-001-001-101-101-100", "#RID 0027", "#VID 0027", "#SRN " + SERIAL,
             "#SID SX567-0401", "#PNA AirSense_10_AutoSet", "#PCD 37028",
             "#PCB (90)R370-7224(91)T1(21)" + SERIAL, "#MID 0024", "#FGT 24_M19_V26",
             "#BID SX577-0200"]
    write(os.path.join(card, "Identification.tgt"), "".join(l + "\r\n\n" for l in lines).encode())
    write(os.path.join(card, "Identification.crc"), b"\x12\x34\x56\x78")
    write(os.path.join(card, "STR.edf"), b"S" * 40000)
    for i in range(5):
        write(os.path.join(card, "SETTINGS", "setting%02d.set" % i), b"old settings %d" % i)
    for night in ("20261210", "20261211", "20261212"):
        for kind, size in (("EVE", 1000), ("BRP", 300000), ("PLD", 27000), ("SAD", 8500)):
            name = os.path.join(card, "DATALOG", night, "%s_230000_%s" % (night, kind))
            write(name + ".edf", bytes([ord(kind[0])]) * size)
            write(name + ".crc", b"12345678")


def lay_out_server(server):
    base = os.path.join(server, BASE)
    os.makedirs(os.path.join(base, "Uploads"), exist_ok=True)
    os.makedirs(os.path.join(base, "Relatorios"), exist_ok=True)
    settings = os.path.join(base, "Configuracoes", SERIAL, "SETTINGS")
    for i in range(5):
        write(os.path.join(settings, "setting%02d.set" % i), b"new settings %d" % i)


def start(args, port_file):
    process = subprocess.Popen(["/usr/bin/python3"] + args)
    deadline = time.time() + 15
    while not os.path.exists(port_file):
        if time.time() > deadline or process.poll() is not None:
            raise SystemExit("a practice server did not start: %s" % args[0])
        time.sleep(0.05)
    with open(port_file) as f:
        return process, int(f.read())


class PracticeService:
    """The two servers and the settings that point Kivo at them."""

    def __init__(self, folder, non_client=False, service_down=False, iis=False, connections=None):
        self.folder = os.path.abspath(folder)
        shutil.rmtree(self.folder, ignore_errors=True)
        self.card = os.path.join(self.folder, "card")
        self.server = os.path.join(self.folder, "server")
        self.config = os.path.join(self.folder, "config")
        self.requests = os.path.join(self.folder, "service-requests.jsonl")
        self.uploads = os.path.join(self.server, BASE, "Uploads")
        lay_out_card(self.card)
        lay_out_server(self.server)
        answers = os.path.join(self.folder, "service-answers.json")
        with open(answers, "w") as f:
            json.dump({"VersaoAtual": "2.9",
                       "VerificaNumeroSerie": "false" if non_client else "true",
                       "BuscaNomeCliente": "" if non_client else "Paciente de Prática"}, f)

        self.ftp, ftp_port = start([os.path.join(SUPPORT, "ftp_server.py"), "--root", self.server,
                                    "--password", PASSWORD,
                                    "--listing", "dos12" if iis else "mlsd",
                                    "--port-file", os.path.join(self.folder, "ftp.port")],
                                   os.path.join(self.folder, "ftp.port"))
        self.soap, soap_port = start([os.path.join(SUPPORT, "soap_service.py"),
                                      "--answers", answers, "--log", self.requests,
                                      "--namespace", NAMESPACE,
                                      "--port-file", os.path.join(self.folder, "soap.port")],
                                     os.path.join(self.folder, "soap.port"))
        if service_down:
            soap_port = 9  # the discard port: nothing answers there
        endpoint = "http://127.0.0.1:%d/%%s/ws/VazudideVeroz.asmx" % soap_port
        write(os.path.join(self.config, "Kivo", "kivo.ini"), (
            "[service]\nnamespace=%s\nprimary_endpoint=%s\nbackup_endpoint=%s\n\n"
            "[ftp]\nhost=127.0.0.1\nport=%d\nuser=lunvik\npassword=%s\nsite_folder=%s\n%s\n"
            "[program]\nextra_drives=%s\n"
            % (NAMESPACE, endpoint % "kivo", endpoint % "Kivo", ftp_port, PASSWORD, SITE,
               "connections=%d\n" % connections if connections else "", self.card)).encode())

    def environment(self):
        env = dict(os.environ)
        env["XDG_CONFIG_HOME"] = self.config
        # A data folder of its own: the practice Kivo holds its own instance lock, so a Kivo
        # the user runs meanwhile neither stops it nor is stopped by it.
        env["XDG_DATA_HOME"] = os.path.join(self.folder, "data")
        return env

    def stop(self):
        for process in (self.ftp, self.soap):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                process.wait(5)


def has_display():
    return bool(os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY")
                or os.environ.get("QT_QPA_PLATFORM"))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--non-client", action="store_true", help="the service does not know the card")
    p.add_argument("--service-down", action="store_true", help="the web service cannot be reached")
    p.add_argument("--iis", action="store_true", help="the file server lists as IIS does, without MLSD")
    p.add_argument("--connections", type=int, help="at most this many FTP connections a sending")
    p.add_argument("--kivo", default=os.path.join(ROOT, "build", "src", "app", "kivo"))
    p.add_argument("--folder", default=os.path.join(ROOT, "build", "practice"))
    opts = p.parse_args()
    if not has_display():
        print("Kivo needs a display and none was found; run it under Xvfb with: "
              "xvfb-run -a scripts/run.sh", file=sys.stderr)
        return 1

    practice = PracticeService(opts.folder, opts.non_client, opts.service_down, opts.iis,
                               opts.connections)
    try:
        print("Practice card:   %s\nUploads arrive:  %s\nService log:     %s"
              % (practice.card, practice.uploads, practice.requests), flush=True)
        return subprocess.call([opts.kivo], env=practice.environment())
    finally:
        practice.stop()


if __name__ == "__main__":
    sys.exit(main())
