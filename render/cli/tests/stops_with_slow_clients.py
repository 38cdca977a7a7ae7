#!/usr/bin/env python3
"""stops_with_slow_clients.py MORLIX_RENDER PHOTO: `serve` answers a fresh request while 100
clients trickle their heads, and exits within 5 s of SIGTERM whatever they do, with a job of
PHOTO under way."""
import signal
import socket
import subprocess
import sys
import time

binary = sys.argv[1]
photo = open(sys.argv[2], "rb").read()
service = subprocess.Popen([binary, "serve", "--listen", "127.0.0.1:0", "--dist", "/nonexistent"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
try:
    line = service.stdout.readline()  # "listening on http://127.0.0.1:PORT/"
    if "listening on" not in line:
        sys.exit(f"no listening line: {line!r}")
    port = int(line.rsplit(":", 1)[1].strip("/\n"))

    slow = []
    for _ in range(100):
        s = socket.create_connection(("127.0.0.1", port), timeout=5)
        s.sendall(b"GET /healthz HTTP/1.1\r\nHost: x\r\nX-Slow: ")
        slow.append(s)

    fresh = socket.create_connection(("127.0.0.1", port), timeout=5)
    fresh.sendall(b"GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
    answer = fresh.recv(4096)
    if not answer.startswith(b"HTTP/1.1 200"):
        sys.exit(f"fresh request not answered: {answer!r}")

    boundary = "MorlixStopTest"
    body = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"file\"; filename=\"p.png\"\r\n"
            "Content-Type: image/png\r\n\r\n").encode() + photo + f"\r\n--{boundary}--\r\n".encode()
    job = socket.create_connection(("127.0.0.1", port), timeout=10)
    job.sendall((f"POST /api/jobs HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: "
                 f"multipart/form-data; boundary={boundary}\r\nContent-Length: {len(body)}\r\n\r\n")
                .encode() + body)
    accepted = job.recv(4096)
    if not accepted.startswith(b"HTTP/1.1 202"):
        sys.exit(f"job not accepted: {accepted!r}")
    time.sleep(0.5)  # the job is decoding or cutting out by now

    started = time.monotonic()
    service.send_signal(signal.SIGTERM)
    try:
        service.wait(timeout=5)
    except subprocess.TimeoutExpired:
        sys.exit("still running 5 s after SIGTERM")
    print(f"exited {time.monotonic() - started:.2f} s after SIGTERM with 100 slow clients and a job")
finally:
    if service.poll() is None:
        service.kill()
        service.wait()
