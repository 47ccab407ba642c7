#!/usr/bin/python3
"""An FTP server on a free loopback port for the transfer tests (pyftpdlib).

Users: "qel" (password "secret") lands in "/", "pub" (password "secret") lands in "/pub"; both
see the whole folder given with --root and may read and write. Prints "PORT <n>" once it
listens. Files whose name contains "cut" are sent only half (the connection then closes
normally); files whose name contains "stall" send a first block and then nothing for a long
time. --rate limits every data connection to that many bytes per second.
"""
import argparse
import logging
import os
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.log import config_logging
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import ThreadedFTPServer

BLOCK = 65536


class ShortFile:
    """Reads like the file, but ends early (cut) or stops sending (stall)."""

    def __init__(self, aFile, aLimit, aStall):
        self._file = aFile
        self._left = aLimit
        self._stall = aStall

    def read(self, aSize=-1):
        if self._left <= 0:
            if self._stall:
                time.sleep(60)
            return b""
        lSize = self._left if aSize is None or aSize < 0 else min(aSize, self._left)
        lData = self._file.read(lSize)
        self._left -= len(lData)
        return lData

    def __getattr__(self, aName):
        return getattr(self._file, aName)


class TestFS(AbstractedFS):
    def open(self, filename, mode):
        lFile = super().open(filename, mode)
        lName = os.path.basename(filename)
        if "r" in mode and ("cut" in lName or "stall" in lName):
            lLimit = BLOCK if "stall" in lName else os.path.getsize(filename) // 2
            return ShortFile(lFile, lLimit, "stall" in lName)
        return lFile


def EndWithParent():
    """Ends the server when the test that started it is gone, also after a crash."""
    lParent = os.getppid()
    while os.getppid() == lParent:
        time.sleep(0.5)
    os._exit(0)


def main():
    threading.Thread(target=EndWithParent, daemon=True).start()
    lParser = argparse.ArgumentParser()
    lParser.add_argument("--root", required=True)
    lParser.add_argument("--rate", type=int, default=0)
    lArgs = lParser.parse_args()
    lRoot = os.path.realpath(lArgs.root)
    os.makedirs(os.path.join(lRoot, "pub"), exist_ok=True)

    lAuthorizer = DummyAuthorizer()
    lAuthorizer.add_user("qel", "secret", lRoot, perm="elradfmwMT")
    lAuthorizer.add_user("pub", "secret", lRoot, perm="elradfmwMT")

    class Handler(FTPHandler):
        authorizer = lAuthorizer
        abstracted_fs = TestFS
        passive_ports = None
        permit_foreign_addresses = False

        def on_login(self, username):
            if username == "pub":
                self.fs.cwd = "/pub"

    if lArgs.rate > 0:
        class Dtp(ThrottledDTPHandler):
            read_limit = lArgs.rate
            write_limit = lArgs.rate
        Handler.dtp_handler = Dtp
    # A short file must reach the wrapper above, never the kernel's sendfile.
    Handler.use_sendfile = False

    config_logging(level=logging.ERROR)
    lServer = ThreadedFTPServer(("127.0.0.1", 0), Handler)
    sys.stdout.write("PORT %d\n" % lServer.address[1])
    sys.stdout.flush()
    lServer.serve_forever()


if __name__ == "__main__":
    main()
