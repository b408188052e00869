import http.server
import shutil
import threading
from pathlib import Path

import pytest

from job import Job
from notifier import Notifier
from plugged_drive import LETTER
from wine_session import WineSession, Xvfb


@pytest.fixture(scope="session")
def wine():
    xvfb = Xvfb()
    session = WineSession(xvfb.display)
    try:
        yield session
    finally:
        session.stop()
        xvfb.stop()


@pytest.fixture
def quorvel_dir(wine):
    """A fresh %APPDATA%\\Fenwa\\Quorvel for each test."""
    folder = wine.appdata / "Fenwa" / "Quorvel"
    shutil.rmtree(folder, ignore_errors=True)
    yield folder
    shutil.rmtree(folder, ignore_errors=True)


class WebhookReceiver:
    """Records the request line of every GET sent to it on 127.0.0.1."""

    def __init__(self):
        receiver = self
        self.requests = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                receiver.requests.append(self.requestline)
                self.send_response(200)
                self.send_header("Content-Length", "0")
                self.end_headers()

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/hook"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


@pytest.fixture
def webhook():
    receiver = WebhookReceiver()
    yield receiver
    receiver.stop()


@pytest.fixture
def job(wine, quorvel_dir, tmp_path, webhook):
    return Job(wine, quorvel_dir, tmp_path, webhook)


@pytest.fixture
def notifier(wine, quorvel_dir, tmp_path):
    subject = Notifier(wine, quorvel_dir, tmp_path)
    yield subject
    if subject.process and subject.process.poll() is None:
        subject.process.kill()


@pytest.fixture
def drive(wine, tmp_path):
    """A folder that Wine mounts as drive Q for the test, with a script that notes where it runs."""
    root = tmp_path / "drive"
    (root / "my scripts").mkdir(parents=True)
    (root / "my scripts" / "run me.cmd").write_bytes(b"cd > where.txt\r\nexit /b %EXIT_CODE%\r\n")
    link = Path(wine.env["WINEPREFIX"]) / "dosdevices" / (LETTER.lower() + ":")
    if link.is_symlink():
        link.unlink()
    link.symlink_to(root)
    yield root
    link.unlink()
