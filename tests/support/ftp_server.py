#!/usr/bin/python3
"""A real FTP server on loopback for Kivo's tests and benchmarks (pyftpdlib).

It serves one folder to one account and can be told to misbehave the ways real servers
and networks do: refuse the login, fail stores, drop the connection during a transfer,
speak like IIS (no MLSD, MS-DOS listings), list "." and "..", show hostile names, answer
slowly, trickle data, close idle connections, never answer at all (or only QUIT, or
connections past a number), confirm stores that it
keeps short, cut a download with 421, or not know SIZE. When told to, it counts replies and
logins, the paths it was asked to send, and its MKD and STOR commands in order, and writes them as JSON when it stops.
"""

import argparse
import json
import os
import signal
import threading
import time

from peer import announce_port, exit_with_parent

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer, ThreadedFTPServer

stats = {"replies": 0, "logins": 0, "stores": 0, "folders_made": 0, "retrieved": [],
         "sequence": []}  # each MKD, STOR and listing as it arrives: "MKD /path", "STOR /path", "LIST /path"
control = {"open": 0}  # control connections now open
stats_lock = threading.Lock()


def count(key):
    with stats_lock:
        stats[key] += 1
store_attempts = {}
listing_attempts = {}
short_stores = {}
cut_retrs = {}


class Discarded:
    """A file being stored whose bytes go nowhere: it ends as a sparse file of their number."""

    def __init__(self, path):
        self.name = path
        self.closed = False
        self.size = 0
        open(path, "wb").close()

    def write(self, data):
        self.size += len(data)
        return len(data)

    def close(self):
        if not self.closed:
            os.truncate(self.name, self.size)
            self.closed = True


def make_filesystem(opts):
    class FileSystem(AbstractedFS):
        def listdir(self, path):
            names = super().listdir(path)
            if opts.hide_dot_files:  # as vsftpd lists by default
                names = [n for n in names if not n.startswith(".")]
            return names

        def open(self, filename, mode):
            # Stores of matching paths take no disk space: a huge upload fits anywhere.
            if opts.discard and "w" in mode and opts.discard in self.fs2ftp(filename):
                return Discarded(filename)
            return super().open(filename, mode)

    return FileSystem


def make_handler(opts):
    class Handler(FTPHandler):
        proto_cmds = FTPHandler.proto_cmds.copy()
        if opts.listing != "mlsd":
            proto_cmds.pop("MLSD", None)
            proto_cmds.pop("MLST", None)
        if opts.no_size:
            proto_cmds.pop("SIZE", None)
        cut_pending = False

        def respond(self, resp, *args, **kwargs):
            count("replies")
            if opts.delay_ms:
                time.sleep(opts.delay_ms / 1000.0)
            if self.cut_pending and resp.startswith("226"):
                # The download was cut: the server goes away instead of confirming it.
                self.cut_pending = False
                super().respond("421 Service not available, closing control connection.")
                self.close_when_done()
                return
            super().respond(resp, *args, **kwargs)

        def on_file_received(self, file):
            # The server confirmed the store but keeps fewer bytes (a full or faulty disk).
            if self._matches(file, opts.short_stor):
                key = self.fs.fs2ftp(file)
                short_stores[key] = short_stores.get(key, 0) + 1
                if short_stores[key] <= opts.short_stor_times:
                    os.truncate(file, min(opts.short_stor_keep, os.path.getsize(file)))

        def handle(self):
            if opts.silent:
                return  # accept the connection, then never say a word
            with stats_lock:
                control["open"] += 1
                self._counted = True
                refused = control["open"] > opts.max_connections
                mute = control["open"] > opts.greet_only
            if mute:
                return  # accepted, and never greeted
            if refused:
                self.respond("421 Too many connections. Service temporarily unavailable.")
                self.close_when_done()
                return
            if opts.no_listed_sizes:
                self._current_facts = [f for f in self._current_facts if f != "size"]
            super().handle()

        def close(self):
            with stats_lock:
                if getattr(self, "_counted", False):
                    control["open"] -= 1
                    self._counted = False
            super().close()

        def ftp_QUIT(self, line):
            if opts.silent_quit:
                return  # the goodbye is never answered
            return super().ftp_QUIT(line)

        def ftp_USER(self, line):
            count("logins")
            if opts.refuse_login:
                self.respond("530 Login refused.")
                return
            super().ftp_USER(line)

        def _matches(self, path, needle):
            return needle and needle in self.fs.fs2ftp(path)

        def ftp_STOR(self, file, mode="w"):
            count("stores")
            with stats_lock:
                stats["sequence"].append("STOR " + self.fs.fs2ftp(file))
            if self._matches(file, opts.full_disk):
                self.respond("552 Requested file action aborted. Exceeded storage allocation.")
                return
            if self._matches(file, opts.fail_stor_path) or (opts.fail_stor and not opts.fail_stor_path):
                key = self.fs.fs2ftp(file)
                store_attempts[key] = store_attempts.get(key, 0) + 1
                if store_attempts[key] <= opts.fail_stor:
                    self.respond("451 Requested action aborted: local error in processing.")
                    return
            if self._matches(file, opts.drop_on):
                self.respond("150 File status okay. About to open data connection.")
                self.close()
                return
            return super().ftp_STOR(file, mode)

        def ftp_RETR(self, file):
            with stats_lock:
                stats["retrieved"].append(self.fs.fs2ftp(file))
            if self._matches(file, opts.cut_retr) and not cut_retrs.get(file):
                cut_retrs[file] = True
                with open(file, "rb") as f:
                    data = f.read()
                self.cut_pending = True
                self.push_dtp_data(data[: len(data) // 2], cmd="RETR")
                return file
            if self._matches(file, opts.drop_on):
                self.respond("150 File status okay. About to open data connection.")
                self.close()
                return
            if self._matches(file, opts.fail_retr_path):
                self.respond("550 Cannot read this file.")
                return
            return super().ftp_RETR(file)

        def ftp_MKD(self, path):
            with stats_lock:
                stats["sequence"].append("MKD " + self.fs.fs2ftp(path))
            if self._matches(path, opts.drop_on):
                self.close()
                return
            count("folders_made")
            return super().ftp_MKD(path)

        def _names(self, path):
            names = sorted(self.run_as_current_user(self.fs.listdir, path))
            if opts.hostile_in and self.fs.fs2ftp(path).rstrip("/").endswith(opts.hostile_in):
                names += opts.hostile_name
            return names

        def _dropped_listing(self, path):
            """Counts a listing of `path`; true when the connection was dropped instead."""
            key = self.fs.fs2ftp(path)
            with stats_lock:
                stats["sequence"].append("LIST " + key)
                listing_attempts[key] = listing_attempts.get(key, 0) + 1
                drop = listing_attempts[key] <= opts.drop_list
            if drop:
                self.close()
            return drop

        def ftp_MLSD(self, path):
            if self._dropped_listing(path):
                return
            return super().ftp_MLSD(path)

        def ftp_LIST(self, path):
            if self._dropped_listing(path):
                return
            if opts.listing == "mlsd" and not opts.hostile_in:
                return super().ftp_LIST(path)
            if not self.fs.isdir(path):
                self.respond("550 No such directory.")
                return
            lines = []
            names = self._names(path)
            if opts.listing == "unix":
                lines.append("total %d" % len(names))
                for special in (".", ".."):
                    lines.append("drwxr-xr-x+  2 owner    group        4096 Dec 13 10:00 %s" % special)
            for name in names:
                full = os.path.join(path, name)
                if not os.path.exists(full):  # a hostile name that stands for nothing
                    lines.append(self._line(name, None))
                    continue
                lines.append(self._line(name, full))
            self.push_dtp_data("".join(l + "\r\n" for l in lines).encode("utf8"), cmd="LIST")
            return path

        def _line(self, name, full):
            isdir = full is not None and os.path.isdir(full)
            size = 0 if full is None else os.stat(full).st_size
            if opts.listing in ("dos12", "dos24"):
                if opts.listing == "dos24":
                    stamp = "12-13-2026  22:05"
                else:
                    stamp = "12-13-26  10:05PM"
                if isdir:
                    return "%s       <DIR>          %s" % (stamp, name)
                return "%s %20d %s" % (stamp, size, name)
            perms = "drwxr-xr-x+" if isdir else "-rw-r--r--."
            return "%s  1 owner    group  %10d Dec 13 10:00 %s" % (perms, size, name)

    return Handler


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--user", default="lunvik")
    p.add_argument("--password", default="secret")
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--port-file", required=True)
    p.add_argument("--stats-file")
    p.add_argument("--listing", choices=["mlsd", "unix", "dos12", "dos24"], default="mlsd")
    p.add_argument("--refuse-login", action="store_true")
    p.add_argument("--silent", action="store_true")
    p.add_argument("--silent-quit", action="store_true", help="never answer QUIT")
    p.add_argument("--drop-list", type=int, default=0,
                   help="drop the connection on the first N listings of each folder")
    p.add_argument("--hide-dot-files", action="store_true", help="listings leave out names starting with a dot")
    p.add_argument("--greet-only", type=int, default=1000000,
                   help="control connections beyond this many at once are accepted, never greeted")
    p.add_argument("--fail-stor", type=int, default=0, help="fail the first N stores of each file")
    p.add_argument("--fail-stor-path", default="", help="only files whose path holds this")
    p.add_argument("--fail-retr-path", default="")
    p.add_argument("--cut-retr", default="",
                   help="the first download of a path holding this stops half way with 421")
    p.add_argument("--no-size", action="store_true", help="the server does not know SIZE")
    p.add_argument("--no-listed-sizes", action="store_true", help="MLSD gives no sizes")
    p.add_argument("--short-stor", default="",
                   help="stores of paths holding this are confirmed but kept short")
    p.add_argument("--short-stor-keep", type=int, default=0, help="bytes a short store keeps")
    p.add_argument("--short-stor-times", type=int, default=1000000,
                   help="only the first N stores of each such file are kept short")
    p.add_argument("--full-disk", default="", help="stores of paths holding this get 552")
    p.add_argument("--drop-on", default="", help="drop the connection on a transfer of this path")
    p.add_argument("--hostile-in", default="", help="folder whose listing gains hostile names")
    p.add_argument("--hostile-name", action="append", default=[])
    p.add_argument("--delay-ms", type=float, default=0)
    p.add_argument("--discard", default="", help="stores of paths holding this are thrown away")
    p.add_argument("--idle-timeout", type=float, default=600,
                   help="seconds after which an idle control connection is closed (421)")
    p.add_argument("--trickle", type=int, default=0, help="move data at this many bytes a second")
    p.add_argument("--threaded", action="store_true",
                   help="a thread per connection, so --delay-ms delays each connection on its own")
    p.add_argument("--max-connections", type=int, default=64,
                   help="control connections beyond this many at once are refused with 421")
    opts = p.parse_args()
    exit_with_parent()

    authorizer = DummyAuthorizer()
    authorizer.add_user(opts.user, opts.password, opts.root, perm="elradfmwMT")
    handler = make_handler(opts)
    handler.authorizer = authorizer
    handler.abstracted_fs = make_filesystem(opts)
    handler.passive_ports = None
    handler.timeout = opts.idle_timeout
    if opts.trickle:
        class Trickle(ThrottledDTPHandler):
            read_limit = opts.trickle
            write_limit = opts.trickle
        handler.dtp_handler = Trickle
    server = (ThreadedFTPServer if opts.threaded else FTPServer)(("127.0.0.1", opts.port), handler)
    server.max_cons = 0  # the handler counts control connections itself

    def stop(*_):
        if opts.stats_file:
            with open(opts.stats_file, "w") as f:
                json.dump(stats, f)
        os._exit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    announce_port(opts.port_file, server.address[1])
    import logging
    logging.basicConfig(level=logging.CRITICAL)
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()
