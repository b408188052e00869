"""Which files of a folder another program has read: the read-only closes that Linux reports
(inotify) for the folder, so that a test can wait until a program under Wine has read a file."""
import ctypes
import os
import struct

IN_NONBLOCK = 0o4000
IN_CLOSE_NOWRITE = 0x10
_libc = ctypes.CDLL(None, use_errno=True)
_HEADER = struct.Struct("iIII")


class FileReads:
    def __init__(self, folder):
        self.fd = _libc.inotify_init1(IN_NONBLOCK)
        if self.fd < 0 or _libc.inotify_add_watch(self.fd, os.fsencode(folder), IN_CLOSE_NOWRITE) < 0:
            raise OSError(ctypes.get_errno(), "inotify")
        self.reads = {}

    def __enter__(self):
        return self

    def __exit__(self, *_):
        os.close(self.fd)

    def count(self, name):
        """How often a file of this name was opened for reading only and closed again so far."""
        while True:
            try:
                data = os.read(self.fd, 64 * 1024)
            except BlockingIOError:
                return self.reads.get(name, 0)
            offset = 0
            while offset < len(data):
                _, _, _, length = _HEADER.unpack_from(data, offset)
                offset += _HEADER.size
                read = data[offset:offset + length].split(b"\0", 1)[0].decode("utf-8", "replace")
                offset += length
                self.reads[read] = self.reads.get(read, 0) + 1
