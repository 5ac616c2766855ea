#!/usr/bin/python3
"""A home line between an FTP client and a server on loopback, for the upload benchmark.

It listens on a loopback port and forwards each connection to the FTP server: every byte is
held for --delay-ms in each direction (so a reply comes back one round trip, twice the delay,
after its command), and, with --up-mbit, the bytes from the clients to the server share a
link of that many megabits a second and one buffer in front of it, as a home line's upload
does: a command waits behind the data already queued. The passive data
connections go through the line too: each 227 or 229 reply of the server is rewritten to name
a port of the emulator's own, which forwards to the port the server named.

    line_emulator.py --server-port P --port-file F [--delay-ms 10] [--up-mbit 20]

The port it listens on is written to F once it listens.
"""

import argparse
import asyncio
import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from peer import announce_port, exit_with_parent  # noqa: E402

CHUNK = 64 * 1024  # large enough that the emulator itself does not limit the pace
# What one direction of one connection holds on the way (the round trip's worth of a fast
# line): past it the sender waits, so the line's pace reaches the sender.
IN_FLIGHT = 1024 * 1024
# What the capped upload queues at most, in seconds of its rate: the buffer of a home
# router or modem, which all connections share (100 ms is 250 KB at 20 Mbit/s). A piece that
# finds it full waits at its sender, as TCP would, and a command queues behind the data
# already in it.
LINE_BUFFER_SECONDS = 0.1


class Uplink:
    """The upload bandwidth that every connection shares: each piece of data takes the line
    for its length over the rate, one after another, from one buffer of bounded size."""

    def __init__(self, mbit):
        self.bytes_per_second = mbit * 1e6 / 8 if mbit else 0
        self.free_at = 0.0

    async def leaves_at(self, size):
        """When a piece of `size` bytes, read now, has left the line; it waits first while
        the buffer is full."""
        if not self.bytes_per_second:
            return time.monotonic()
        while (queued := self.free_at - time.monotonic()) > LINE_BUFFER_SECONDS:
            await asyncio.sleep(queued - LINE_BUFFER_SECONDS)
        self.free_at = max(time.monotonic(), self.free_at) + size / self.bytes_per_second
        return self.free_at


class Direction:
    """One direction of one connection: pieces read now arrive `delay` later, in order."""

    def __init__(self, reader, writer, delay, uplink=None, rewrite=None):
        self.reader, self.writer = reader, writer
        self.delay, self.uplink, self.rewrite = delay, uplink, rewrite
        self.queue = asyncio.Queue()
        self.in_flight = 0
        self.room = asyncio.Event()
        self.room.set()

    async def read(self):
        try:
            while True:
                data = await self.reader.read(CHUNK)
                if not data:
                    break
                if self.rewrite:
                    data = await self.rewrite(data)
                await self.room.wait()
                leaves = await self.uplink.leaves_at(len(data)) if self.uplink else time.monotonic()
                self.in_flight += len(data)
                if self.in_flight >= IN_FLIGHT:
                    self.room.clear()
                self.queue.put_nowait((leaves + self.delay, data))
        except (ConnectionError, OSError):
            pass
        self.queue.put_nowait((time.monotonic() + self.delay, b""))

    async def write(self):
        try:
            while True:
                due, data = await self.queue.get()
                wait = due - time.monotonic()
                if wait > 0:
                    await asyncio.sleep(wait)
                if not data:
                    break
                self.writer.write(data)
                await self.writer.drain()
                self.in_flight -= len(data)
                if self.in_flight < IN_FLIGHT:
                    self.room.set()
        except (ConnectionError, OSError):
            pass
        try:
            if self.writer.can_write_eof():
                self.writer.write_eof()
        except (ConnectionError, OSError):
            pass


async def connect_pair(client_reader, client_writer, server_port, opts, uplink, rewrite=None):
    try:
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", server_port)
    except OSError:
        client_writer.close()
        return
    delay = opts.delay_ms / 1000.0
    up = Direction(client_reader, server_writer, delay, uplink)
    down = Direction(server_reader, client_writer, delay, None, rewrite)
    await asyncio.gather(up.read(), up.write(), down.read(), down.write())
    for w in (client_writer, server_writer):
        w.close()


PASV = re.compile(rb"^227 (.*?)\(?(\d+),(\d+),(\d+),(\d+),(\d+),(\d+)\)?", re.M)
EPSV = re.compile(rb"^229 (.*)\(\|\|\|(\d+)\|\)", re.M)


# The connections under way. asyncio holds its tasks weakly: without this, a data
# connection whose listener has closed could be collected while it still forwards.
under_way = set()


async def data_port(server_port, opts, uplink):
    """A listener of the emulator's own that forwards one data connection to `server_port`."""
    holder = {}

    async def on_connection(reader, writer):
        task = asyncio.current_task()
        under_way.add(task)
        holder["server"].close()  # one connection per passive reply
        try:
            await connect_pair(reader, writer, server_port, opts, uplink)
        finally:
            under_way.discard(task)

    server = await asyncio.start_server(on_connection, "127.0.0.1", 0)
    holder["server"] = server
    return server.sockets[0].getsockname()[1]


def control_rewriter(opts, uplink):
    async def rewrite(data):
        match = PASV.search(data)
        if match:
            port = int(match.group(6)) * 256 + int(match.group(7))
            mine = await data_port(port, opts, uplink)
            reply = b"227 Entering Passive Mode (127,0,0,1,%d,%d)." % (mine // 256, mine % 256)
            return data[:match.start()] + reply + data[data.index(b"\r\n", match.start()):]
        match = EPSV.search(data)
        if match:
            mine = await data_port(int(match.group(2)), opts, uplink)
            reply = b"229 Entering Extended Passive Mode (|||%d|)" % mine
            return data[:match.start()] + reply + data[data.index(b"\r\n", match.start()):]
        return data

    return rewrite


async def main():
    p = argparse.ArgumentParser()
    p.add_argument("--server-port", type=int, required=True)
    p.add_argument("--port-file", required=True)
    p.add_argument("--delay-ms", type=float, default=10)
    p.add_argument("--up-mbit", type=float, default=0)
    opts = p.parse_args()
    uplink = Uplink(opts.up_mbit)

    async def on_control(reader, writer):
        await connect_pair(reader, writer, opts.server_port, opts, uplink, control_rewriter(opts, uplink))

    server = await asyncio.start_server(on_control, "127.0.0.1", 0)
    announce_port(opts.port_file, server.sockets[0].getsockname()[1])
    exit_with_parent()
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main())
