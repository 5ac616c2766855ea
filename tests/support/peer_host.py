#!/usr/bin/env python3
"""Starts test peers for test programs that cannot start this machine's programs themselves:
the Windows build's tests, which run under Wine and would lose track of a Linux process.

Each connection asks for one peer with one JSON line, {"script": "ftp_server.py",
"arguments": [...]}, with paths already in this machine's form, and is answered "started" or
"failed: <reason>". Then "stop" ends the peer as a signal would (so it can write what it
counted), "kill" ends it at once; either is answered "stopped". A connection that closes
kills its peer, so a crashed test program leaves nothing running.
"""

import argparse
import json
import os
import signal
import socketserver
import subprocess
import sys

from peer import announce_port

HERE = os.path.dirname(os.path.abspath(__file__))


def end(process, how):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM if how == "stop" else signal.SIGKILL)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class PeerRequest(socketserver.StreamRequestHandler):
    def handle(self):
        try:
            request = json.loads(self.rfile.readline())
            script = os.path.basename(request["script"])
            process = subprocess.Popen([sys.executable, os.path.join(HERE, script)] +
                                       [str(a) for a in request["arguments"]])
        except (ValueError, KeyError, OSError) as e:
            self.wfile.write(f"failed: {e}\n".encode())
            return
        self.wfile.write(b"started\n")
        try:
            for line in self.rfile:
                how = line.decode().strip()
                if how in ("stop", "kill"):
                    end(process, how)
                    self.wfile.write(b"stopped\n")
        finally:
            end(process, "kill")


class Host(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port-file", required=True)
    opts = p.parse_args()
    with Host(("127.0.0.1", 0), PeerRequest) as host:
        announce_port(opts.port_file, host.server_address[1])
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
        host.serve_forever()


if __name__ == "__main__":
    main()
