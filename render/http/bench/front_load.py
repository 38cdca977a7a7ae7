#!/usr/bin/env python3
"""front_load.py MORLIX_RENDER [OTHER_MORLIX_RENDER]: the HTTP front's figures, measured through
`morlix-render serve` in one run (and, given a second binary, the same figures for it and the
ratios):
- requests/s of GET /api/health on kept-alive connections (several client processes),
- the server's resident memory per idle connection (connected, half a head sent),
- the time a fresh request takes while 100 clients trickle their heads,
- how long the service takes to exit after SIGTERM with those 100 clients still connected."""
import multiprocessing
import os
import signal
import socket
import subprocess
import sys
import time

CLIENTS = 4          # client processes, each on its own kept-alive connection
SECONDS = 3.0
IDLE = 200           # idle connections for the memory figure (under the default cap of 256)
SLOW = 100
REQUEST = b"GET /api/health HTTP/1.1\r\nHost: x\r\n\r\n"


def start(binary):
    service = subprocess.Popen([binary, "serve", "--listen", "127.0.0.1:0", "--dist", "/nonexistent"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = service.stdout.readline()
    if "listening on" not in line:
        service.kill()
        sys.exit(f"{binary}: no listening line: {line!r}")
    return service, int(line.rsplit(":", 1)[1].strip("/\n"))


def receive(sock):
    data = sock.recv(65536)
    if not data:
        raise ConnectionError("closed")
    return data


def read_answer(sock, pending):
    """Reads one answer with a Content-Length; returns the bytes left over."""
    while b"\r\n\r\n" not in pending:
        pending += receive(sock)
    head, rest = pending.split(b"\r\n\r\n", 1)
    length = 0
    for line in head.split(b"\r\n"):
        if line.lower().startswith(b"content-length:"):
            length = int(line.split(b":", 1)[1])
    while len(rest) < length:
        rest += receive(sock)
    if not head.startswith(b"HTTP/1.1 200"):
        raise SystemExit(f"unexpected answer: {head[:40]!r}")
    return rest[length:]


def connect(port):
    sock = socket.create_connection(("127.0.0.1", port))
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return sock


def hammer(port, seconds, results):
    # The server ends a connection after its hundredth request; the client then opens another,
    # as a browser would.
    sock, count, pending, end = connect(port), 0, b"", time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            sock.sendall(REQUEST)
            pending = read_answer(sock, pending)
            count += 1
        except ConnectionError:
            sock.close()
            sock, pending = connect(port), b""
    results.put(count)


def requests_per_second(port):
    results = multiprocessing.Queue()
    workers = [multiprocessing.Process(target=hammer, args=(port, SECONDS, results))
               for _ in range(CLIENTS)]
    for w in workers:
        w.start()
    total = sum(results.get() for _ in workers)
    for w in workers:
        w.join()
    return total / SECONDS


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def half_heads(port, count):
    held = []
    for _ in range(count):
        s = socket.create_connection(("127.0.0.1", port), timeout=5)
        s.sendall(b"GET /healthz HTTP/1.1\r\nHost: x\r\nX-Slow: ")
        held.append(s)
    return held


def measure(binary):
    service, port = start(binary)
    try:
        figures = {"requests/s": requests_per_second(port)}
        time.sleep(0.5)
        before = rss_kib(service.pid)
        idle = half_heads(port, IDLE)
        time.sleep(1.0)
        figures["KiB per idle connection"] = (rss_kib(service.pid) - before) / IDLE
        for s in idle:
            s.close()
        time.sleep(0.5)

        slow = half_heads(port, SLOW)
        time.sleep(0.3)
        started = time.monotonic()
        fresh = socket.create_connection(("127.0.0.1", port), timeout=5)
        fresh.sendall(b"GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
        if not fresh.recv(4096).startswith(b"HTTP/1.1 200"):
            raise SystemExit("fresh request not answered")
        figures["ms for a fresh request beside 100 slow clients"] = (time.monotonic() - started) * 1000
        started = time.monotonic()
        service.send_signal(signal.SIGTERM)
        service.wait(timeout=30)
        figures["s to exit after SIGTERM with 100 slow clients"] = time.monotonic() - started
        del slow
        return figures
    finally:
        if service.poll() is None:
            service.kill()
            service.wait()


def main():
    runs = [(path, measure(path)) for path in sys.argv[1:3]]
    for path, figures in runs:
        print(path)
        for name, value in figures.items():
            print(f"  {name:50s} {value:10.2f}")
    if len(runs) == 2:
        print("ratios (first / second)")
        for name in runs[0][1]:
            other = runs[1][1][name]
            print(f"  {name:50s} {runs[0][1][name] / other if other else float('nan'):10.2f}")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    main()
