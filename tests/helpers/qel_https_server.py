#!/usr/bin/python3
"""An HTTPS server on a free loopback port for the transfer tests (http.server and ssl).

Serves the folder given with --root with the certificate and key given; prints "PORT <n>"
once it listens. Folders are answered with an index page in the style of nginx's autoindex.
Every request is recorded as one JSON line in the --record file: method, path, the
Authorization and Cookie headers, the TLS version, and for a multipart POST each part's field name, file name,
content type and size.

Special paths:
  /redirect-http/<path>   302 to the same path over plain http (http://127.0.0.1:<port>/...)
  /redirect/<path>        302 to <path> on this server (https)
  /cookie/set             sets the cookie "qel=1"
  /status/<code>          answers with that status
Files whose name contains "cut" announce their full size and send only half of it, then the
connection closes; files whose name contains "stall" send a first block and then nothing for a
long time. POST stores each file part in the folder of the path under its file name.
"""
import argparse
import email.parser
import email.policy
import html
import json
import os
import shutil
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

BLOCK = 1024 * 1024


def EndWithParent():
    """Ends the server when the test that started it is gone, also after a crash."""
    lParent = os.getppid()
    while os.getppid() == lParent:
        time.sleep(0.5)
    os._exit(0)


def IndexPage(aUrlPath, aFolder):
    """An index page as nginx's autoindex writes it: one anchor at the start of each line, the
    link text cut to 50 characters with "..&gt;"."""
    lLines = ["<html>", "<head><title>Index of %s</title></head>" % html.escape(aUrlPath),
              "<body>", "<h1>Index of %s</h1><hr><pre><a href=\"../\">../</a>" %
              html.escape(aUrlPath)]
    for lName in sorted(os.listdir(aFolder)):
        lIsDir = os.path.isdir(os.path.join(aFolder, lName))
        lShown = lName + ("/" if lIsDir else "")
        lHref = urllib.parse.quote(lName) + ("/" if lIsDir else "")
        lText = lShown if len(lShown) <= 50 else lShown[:47] + "..>"
        lLines.append("<a href=\"%s\">%s</a>%s13-Dec-2026 06:00 %19s" % (
            lHref, html.escape(lText), " " * max(1, 51 - len(lText)),
            "-" if lIsDir else os.path.getsize(os.path.join(aFolder, lName))))
    lLines += ["</pre><hr></body>", "</html>", ""]
    return "\r\n".join(lLines).encode("utf-8")


def main():
    threading.Thread(target=EndWithParent, daemon=True).start()
    lParser = argparse.ArgumentParser()
    lParser.add_argument("--root", required=True)
    lParser.add_argument("--cert", required=True)
    lParser.add_argument("--key", required=True)
    lParser.add_argument("--record", required=True)
    lArgs = lParser.parse_args()
    lRoot = os.path.realpath(lArgs.root)
    lLock = threading.Lock()

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, aFormat, *aArgs):
            pass

        def Record(self, **aExtra):
            lEntry = {"method": self.command, "path": self.path,
                      "authorization": self.headers.get_all("Authorization") or [],
                      "cookie": self.headers.get("Cookie", ""),
                      "tls": self.connection.version()}
            lEntry.update(aExtra)
            with lLock, open(lArgs.record, "a", encoding="utf-8") as lFile:
                lFile.write(json.dumps(lEntry) + "\n")

        def Answer(self, aCode, aBody=b"", aHeaders=None):
            self.send_response(aCode)
            for lName, lValue in (aHeaders or {}).items():
                self.send_header(lName, lValue)
            self.send_header("Content-Length", str(len(aBody)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(aBody)

        def LocalPath(self):
            lPath = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
            lFull = os.path.realpath(os.path.join(lRoot, lPath.lstrip("/")))
            if lFull != lRoot and not lFull.startswith(lRoot + os.sep):
                return None
            return lFull

        def do_GET(self):
            self.Record()
            lPath = urllib.parse.urlsplit(self.path).path
            lHost = "127.0.0.1:%d" % self.server.server_address[1]
            if lPath.startswith("/redirect-http/"):
                return self.Answer(302, b"moved", {
                    "Location": "http://" + lHost + lPath[len("/redirect-http"):]})
            if lPath.startswith("/redirect/"):
                return self.Answer(302, b"moved", {"Location": lPath[len("/redirect"):]})
            if lPath == "/cookie/set":
                return self.Answer(200, b"cookie", {"Set-Cookie": "qel=1; Path=/; Secure"})
            if lPath.startswith("/status/"):
                return self.Answer(int(lPath[len("/status/"):].strip("/")), b"status page")
            lFull = self.LocalPath()
            if lFull is None or not os.path.exists(lFull):
                return self.Answer(404, b"<html><body>404 Not Found</body></html>")
            if os.path.isdir(lFull):
                if not lPath.endswith("/"):
                    return self.Answer(301, b"", {"Location": lPath + "/"})
                return self.Answer(200, IndexPage(lPath, lFull),
                                   {"Content-Type": "text/html; charset=utf-8"})
            lSize = os.path.getsize(lFull)
            lCut = "cut" in os.path.basename(lFull)
            lStall = "stall" in os.path.basename(lFull)
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(lSize))
            self.end_headers()
            with open(lFull, "rb") as lFile:
                if lStall:
                    self.wfile.write(lFile.read(65536))
                    self.wfile.flush()
                    time.sleep(60)
                    self.close_connection = True
                elif lCut:
                    self.wfile.write(lFile.read(lSize // 2))
                    self.wfile.flush()
                    self.close_connection = True
                else:
                    shutil.copyfileobj(lFile, self.wfile, BLOCK)

        def do_POST(self):
            lLength = int(self.headers.get("Content-Length", "0"))
            lBody = self.rfile.read(lLength)
            lType = self.headers.get("Content-Type", "")
            lMessage = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
                b"Content-Type: " + lType.encode("latin-1") + b"\r\n\r\n" + lBody)
            lParts = []
            lFolder = self.LocalPath()
            for lPart in (lMessage.iter_parts() if lMessage.is_multipart() else []):
                lData = lPart.get_payload(decode=True) or b""
                lFileName = lPart.get_filename()
                lParts.append({"field": lPart.get_param("name", header="content-disposition"),
                               "filename": lFileName, "content_type": lPart.get_content_type(),
                               "size": len(lData)})
                if (lFolder and os.path.isdir(lFolder) and lFileName and "/" not in lFileName
                        and lFileName not in (".", "..")):
                    with open(os.path.join(lFolder, lFileName), "wb") as lFile:
                        lFile.write(lData)
            self.Record(parts=lParts)
            if lFolder is None or not os.path.isdir(lFolder):
                return self.Answer(404, b"no such folder")
            self.Answer(200, ("Stored %d file(s)" % len(lParts)).encode("utf-8"))

    lContext = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    lContext.load_cert_chain(lArgs.cert, lArgs.key)
    lServer = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    lServer.daemon_threads = True
    # The handshake runs in the request's thread, not in the one that accepts.
    lServer.socket = lContext.wrap_socket(lServer.socket, server_side=True,
                                          do_handshake_on_connect=False)
    # A client that refuses the certificate or cuts a connection is no news to print.
    lServer.handle_error = lambda aRequest, aAddress: None
    sys.stdout.write("PORT %d\n" % lServer.server_address[1])
    sys.stdout.flush()
    lServer.serve_forever()


if __name__ == "__main__":
    main()
