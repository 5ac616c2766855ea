#!/usr/bin/python3
"""A card whose reader fails: a FUSE file system that shows a folder as it is, except that
reading a file whose name holds the given text never returns (until the file system is
unmounted), as a dying card reader's reads do.

    hanging_card.py SOURCE MOUNT_POINT --hang TEXT

It stays in the foreground until unmounted (fusermount -u MOUNT_POINT).
"""

import argparse
import errno
import os
import threading

from fusepy import FUSE, FuseOSError, Operations


class HangingCard(Operations):
    def __init__(self, source, hang):
        self.source = source
        self.hang = hang
        self.forever = threading.Event()

    def _path(self, path):
        return os.path.join(self.source, path.lstrip("/"))

    def getattr(self, path, fh=None):
        try:
            st = os.lstat(self._path(path))
        except OSError as e:
            raise FuseOSError(e.errno)
        return {key: getattr(st, key) for key in (
            "st_mode", "st_size", "st_uid", "st_gid", "st_nlink", "st_atime", "st_mtime", "st_ctime")}

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._path(path))

    def open(self, path, flags):
        if flags & (os.O_WRONLY | os.O_RDWR):
            raise FuseOSError(errno.EROFS)
        return os.open(self._path(path), os.O_RDONLY)

    def read(self, path, size, offset, fh):
        if self.hang in path:
            self.forever.wait()  # the reader never comes back
        os.lseek(fh, offset, os.SEEK_SET)
        return os.read(fh, size)

    def release(self, path, fh):
        os.close(fh)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("source")
    p.add_argument("mount_point")
    p.add_argument("--hang", required=True)
    opts = p.parse_args()
    FUSE(HangingCard(opts.source, opts.hang), opts.mount_point, foreground=True, nothreads=False,
         ro=True, direct_io=True)


if __name__ == "__main__":
    main()
