#!/usr/bin/python3
"""One FTP user on one address and port, for the demo and the tests.

Unlike pyftpdlib's command line this server globs the mask of NLST the way the
vendor's servers do, answers a failed login at once, and prints READY when it
listens. --rate limits the transfer speed so a test can break a download.
"""
import argparse
import fnmatch
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


class GlobbingHandler(FTPHandler):
    auth_failed_timeout = 0

    def ftp_NLST(self, path):
        mask = None
        base = os.path.basename(path)
        if any(c in base for c in "*?["):
            mask = base
            path = os.path.dirname(path) or self.fs.cwd
        if mask is None:
            return super().ftp_NLST(path)
        try:
            names = [n for n in self.run_as_current_user(self.fs.listdir, path)
                     if fnmatch.fnmatch(n, mask)]
        except OSError as err:
            self.respond('550 %s.' % err.strerror)
            return None
        if not names:
            self.respond('550 No files found.')
            return None
        data = ''.join(n + '\r\n' for n in sorted(names)).encode('utf8', self.unicode_errors)
        self.push_dtp_data(data, isproducer=False, cmd="NLST")
        return path


def main():
    p = argparse.ArgumentParser()
    p.add_argument('--host', default='127.0.0.1')
    p.add_argument('--port', type=int, required=True)
    p.add_argument('--user', required=True)
    p.add_argument('--password', required=True)
    p.add_argument('--dir', required=True)
    p.add_argument('--rate', type=int, default=0, help='bytes per second, 0 = unlimited')
    a = p.parse_args()

    auth = DummyAuthorizer()
    auth.add_user(a.user, a.password, a.dir, perm='elr')
    handler = GlobbingHandler
    handler.authorizer = auth
    if a.rate:
        dtp = ThrottledDTPHandler
        dtp.read_limit = a.rate
        dtp.write_limit = a.rate
        handler.dtp_handler = dtp
    server = FTPServer((a.host, a.port), handler)
    print('READY', flush=True)
    server.serve_forever()


if __name__ == '__main__':
    sys.exit(main())
