"""The Redis road with real services: redis-server, API nodes, worker processes and nginx.

Every test takes free loopback ports and a temporary folder, and stops what it started.
Paths come from the environment ctest sets (see CMakeLists.txt).
"""
import http.client
import json
import os
import re
import signal
import socket
import subprocess
import tempfile
import time
import unittest
import uuid

RENDER = os.environ.get("MORLIX_RENDER", "")
FAKE_WORKER = os.environ.get("MORLIX_FAKE_WORKER", "")
REDIS_SERVER = os.environ.get("MORLIX_REDIS_SERVER", "redis-server")
NGINX = os.environ.get("MORLIX_NGINX", "nginx")
FFPROBE = os.environ.get("MORLIX_FFPROBE", "ffprobe")
DEPLOY = os.environ.get("MORLIX_DEPLOY", "")
PHOTO = os.environ.get("MORLIX_PHOTO", "")
# The real model on small cut-outs keeps a render at a few seconds.
REAL_ENGINE = ["--cutout-size", "320"]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(predicate, timeout, what, interval=0.1):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    raise AssertionError("timed out waiting for " + what)


def port_open(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.2):
            return True
    except OSError:
        return False


class Processes:
    """Children of one test; each is stopped at the end, whatever happened."""

    def __init__(self, folder):
        self.folder = folder
        self.children = []

    def start(self, name, argv, env=None):
        log = open(os.path.join(self.folder, name + ".log"), "ab")
        # Each child's scratch files stay in this folder, apart from other runs on the machine.
        process = subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT,
                                   env={**os.environ, "TMPDIR": self.folder, **(env or {})})
        log.close()
        process.name = name
        self.children.append(process)
        return process

    def log(self, name):
        with open(os.path.join(self.folder, name + ".log"), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stop(self, process, sig=signal.SIGTERM):
        if process.poll() is None:
            process.send_signal(sig)
            try:
                process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def stop_all(self):
        for process in reversed(self.children):
            self.stop(process)


class Redis:
    def __init__(self, processes, folder, password=None):
        self.processes = processes
        self.folder = folder
        self.port = free_port()
        self.password = password
        self.process = None

    def argv(self):
        return [REDIS_SERVER, "--port", str(self.port), "--bind", "127.0.0.1",
                "--dir", self.folder, "--appendonly", "yes", "--appendfsync", "always",
                "--save", "", "--daemonize", "no"]

    def start(self):
        argv = self.argv()
        if self.password:
            argv += ["--requirepass", self.password]
        self.process = self.processes.start("redis", argv)
        wait_until(lambda: port_open(self.port), 10, "redis-server")
        wait_until(lambda: self.cli("PING") == "PONG", 10, "redis-server to load")

    def stop(self):
        self.processes.stop(self.process)

    @property
    def url(self):
        auth = ":" + self.password + "@" if self.password else ""
        return "redis://%s127.0.0.1:%d" % (auth, self.port)

    def cli(self, *args):
        argv = ["redis-cli", "-p", str(self.port), "--no-auth-warning"]
        if self.password:
            argv += ["-a", self.password]
        done = subprocess.run(argv + list(args), capture_output=True, text=True, timeout=10)
        return done.stdout.strip()


def multipart(photo, name="ALEX"):
    boundary = "morlix" + uuid.uuid4().hex
    parts = [
        b"--" + boundary.encode() + b"\r\n"
        b'Content-Disposition: form-data; name="name"\r\n\r\n' + name.encode() + b"\r\n",
        b"--" + boundary.encode() + b"\r\n"
        b'Content-Disposition: form-data; name="file"; filename="photo.png"\r\n'
        b"Content-Type: image/png\r\n\r\n" + photo + b"\r\n",
        b"--" + boundary.encode() + b"--\r\n",
    ]
    return b"".join(parts), "multipart/form-data; boundary=" + boundary


def request(port, method, path, body=None, headers=None, timeout=30):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        connection.request(method, path, body=body, headers=headers or {})
        response = connection.getresponse()
        return response.status, dict(response.getheaders()), response.read()
    finally:
        connection.close()


def metrics(port):
    """The node's metrics as {"name{labels}": value}."""
    _, _, text = request(port, "GET", "/metrics")
    values = {}
    for line in text.decode().splitlines():
        if line and not line.startswith("#"):
            key, value = line.rsplit(" ", 1)
            values[key] = float(value)
    return values


def read_photo():
    with open(PHOTO, "rb") as f:
        return f.read()


def small_png():
    """A tiny photo the stand-in cut-out finds a subject in: red square on white."""
    import struct
    import zlib
    width = height = 32
    rows = b""
    for y in range(height):
        row = b"\x00"
        for x in range(width):
            inside = 8 <= x < 24 and 8 <= y < 24
            row += b"\xc8\x28\x28" if inside else b"\xff\xff\xff"
        rows += row

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


class Cluster(unittest.TestCase):
    """Redis plus whatever nodes and workers a test starts."""

    password = None
    prefix = "morlixtest"

    def setUp(self):
        self.folder_holder = tempfile.TemporaryDirectory(prefix="morlix-redis-")
        self.folder = self.folder_holder.name
        self.processes = Processes(self.folder)
        self.addCleanup(self.folder_holder.cleanup)
        self.addCleanup(self.processes.stop_all)
        self.redis = Redis(self.processes, self.folder, self.password)
        self.redis.start()
        self.workers = 0

    def api_node(self, name, extra=()):
        port = free_port()
        argv = [RENDER, "serve", "--listen", "127.0.0.1:%d" % port, "--dist", self.folder,
                "--redis", self.redis.url, "--redis-prefix", self.prefix, "--workers", "0",
                "--lease", "2"] + list(extra)
        process = self.processes.start(name, argv)
        wait_until(lambda: process.poll() is not None or port_open(port), 20, name)
        self.assertIsNone(process.poll(), self.processes.log(name))
        return port

    def real_worker(self, extra=()):
        self.workers += 1
        name = "worker%d" % self.workers
        return self.processes.start(name, [RENDER, "worker", "--redis", self.redis.url,
                                           "--redis-prefix", self.prefix, "--lease", "2"] +
                                    REAL_ENGINE + list(extra))

    def fake_worker(self, mode="ok", frame_ms=0, ttl=3600):
        self.workers += 1
        name = "worker%d" % self.workers
        return self.processes.start(name, [FAKE_WORKER, self.redis.url, self.prefix, "1",
                                           str(ttl), mode, str(frame_ms)])

    def submit(self, port, photo, expect=202):
        body, content_type = multipart(photo)
        # As the studio page sends it: from its own origin.
        status, headers, answer = request(port, "POST", "/api/jobs", body,
                                          {"Content-Type": content_type,
                                           "Origin": "http://127.0.0.1:%d" % port})
        self.assertEqual(status, expect, answer)
        return json.loads(answer), headers

    def status(self, port, job):
        status, _, answer = request(port, "GET", "/api/jobs/" + job)
        self.assertEqual(status, 200, answer)
        return json.loads(answer)

    def wait_final(self, port, job, timeout=120):
        def final():
            state = self.status(port, job)
            return state if state["status"] in ("COMPLETED", "FAILED") else None
        return wait_until(final, timeout, "job " + job[:8] + " to end", 0.25)

    def metrics(self, port):
        return metrics(port)

    def consumers(self):
        lines = self.redis.cli("XINFO", "CONSUMERS", self.prefix + ":jobs", "workers").split("\n")
        return [lines[i + 1] for i, line in enumerate(lines[:-1]) if line == "name"]

    def job_keys(self, job):
        return [k for k in self.redis.cli("--scan", "--pattern", self.prefix + ":*").split()
                if job in k]


class CrossNode(Cluster):
    def test_submitted_on_one_node_followed_and_downloaded_on_another(self):
        a = self.api_node("api_a")
        b = self.api_node("api_b")
        self.real_worker()
        job = self.submit(a, read_photo())[0]["job_id"]
        seen = set()

        def final():
            state = self.status(b, job)
            seen.add(state["status"])
            return state if state["status"] in ("COMPLETED", "FAILED") else None
        state = wait_until(final, 120, "the job, followed on node B", 0.1)
        self.assertEqual(state["status"], "COMPLETED", state)
        self.assertTrue(seen & {"QUEUED", "REMOVING_BACKGROUND", "GENERATING_SILHOUETTE",
                                "RENDERING_VIDEO"}, seen)
        status, headers, video = request(b, "GET", "/api/jobs/%s/download" % job)
        self.assertEqual(status, 200)
        self.assertEqual(headers["Content-Type"], "video/mp4")
        status, headers, part = request(a, "GET", "/api/jobs/%s/download" % job,
                                        headers={"Range": "bytes=0-99"})
        self.assertEqual((status, part), (206, video[:100]))
        # The photo is gone once the job ends; the job and its video stay for the TTL.
        self.assertEqual(sorted(k.split(":")[1] for k in self.job_keys(job)), ["job", "video"])


class Takeover(Cluster):
    def test_killed_worker_job_completes_once_elsewhere(self):
        api = self.api_node("api")
        first = self.real_worker()
        job = self.submit(api, read_photo())[0]["job_id"]
        wait_until(lambda: self.status(api, job)["progress"] >= 10, 60, "the render to start")
        first.send_signal(signal.SIGKILL)
        first.wait()
        self.real_worker()
        state = self.wait_final(api, job)
        self.assertEqual(state["status"], "COMPLETED", state)
        self.assertEqual(self.redis.cli("HGET", "%s:job:%s" % (self.prefix, job), "deliveries"),
                         "2")
        metrics = self.metrics(api)
        self.assertEqual(metrics['morlix_jobs_finished_total{status="COMPLETED"}'], 1)
        self.assertEqual(metrics["morlix_jobs_in_flight"], 0)
        # The killed worker's consumer owns nothing now: the live worker removes it.
        wait_until(lambda: "-%d-0" % first.pid not in " ".join(self.consumers()), 30,
                   "the killed worker's consumer to go")
        status, _, video = request(api, "GET", "/api/jobs/%s/download" % job)
        self.assertEqual(status, 200)
        path = os.path.join(self.folder, "reveal.mp4")
        with open(path, "wb") as f:
            f.write(video)
        # The whole file decodes: every packet of both streams, up to the end.
        probe = subprocess.run([FFPROBE, "-v", "error", "-count_packets", "-show_entries",
                                "stream=codec_name,nb_read_packets", "-of", "json", path],
                               capture_output=True, text=True, timeout=60)
        self.assertEqual(probe.returncode, 0, probe.stderr)
        self.assertEqual(probe.stderr, "")
        streams = {s["codec_name"]: int(s["nb_read_packets"])
                   for s in json.loads(probe.stdout)["streams"]}
        self.assertEqual(set(streams), {"h264", "aac"})
        self.assertGreater(streams["h264"], 100)


class Persistence(Cluster):
    def test_redis_restart_mid_queue_loses_no_job(self):
        api = self.api_node("api", ["--queue", "50"])
        photo = small_png()
        jobs = [self.submit(api, photo)[0]["job_id"] for _ in range(6)]
        self.fake_worker(frame_ms=40)
        wait_until(lambda: self.status(api, jobs[0])["progress"] > 5, 30, "the first render")
        self.redis.stop()
        self.redis.start()
        self.fake_worker(frame_ms=40)
        for job in jobs:
            self.assertEqual(self.wait_final(api, job)["status"], "COMPLETED", job)
        self.assertEqual(self.redis.cli("XLEN", self.prefix + ":jobs"), "0")


class Outage(Cluster):
    password = "pw-" + uuid.uuid4().hex

    def test_redis_down_answers_503_and_recovers(self):
        api = self.api_node("api")
        worker = self.fake_worker()
        photo = small_png()
        job = self.submit(api, photo)[0]["job_id"]
        self.assertEqual(self.wait_final(api, job)["status"], "COMPLETED")
        self.redis.stop()

        body, content_type = multipart(photo)
        for method, path, payload, headers in [
                ("POST", "/api/jobs", body, {"Content-Type": content_type}),
                ("GET", "/api/jobs/" + job, None, {}),
                ("GET", "/api/jobs/%s/download" % job, None, {}),
                ("GET", "/api/health", None, {})]:
            status, answer_headers, answer = request(api, method, path, payload, headers)
            self.assertEqual(status, 503, (method, path, answer))
            self.assertIn("Retry-After", answer_headers)
            answer = json.loads(answer)
            self.assertEqual(answer["code"], "store_unavailable")
            self.assertIn("job store", answer["detail"])
        self.assertEqual(self.metrics(api)["morlix_job_store_up"], 0)
        time.sleep(2)  # the worker backs off meanwhile
        self.assertIsNone(worker.poll())

        self.redis.start()
        wait_until(lambda: request(api, "POST", "/api/jobs", body,
                                   {"Content-Type": content_type})[0] == 202,
                   20, "the API node to recover")
        wait_until(lambda: self.metrics(api).get(
            'morlix_jobs_finished_total{status="COMPLETED"}', 0) >= 2, 30,
            "the worker to recover and render")
        for name in ("api", "worker1"):
            self.assertNotIn(self.password, self.processes.log(name), name)
        _, _, metrics_text = request(api, "GET", "/metrics")
        self.assertNotIn(self.password, metrics_text.decode())


class LongOutage(Cluster):
    def test_outage_longer_than_the_lease_renders_each_job_once(self):
        # Redis stopped and started again (every connection lost), then Redis paused (every
        # connection kept, every command waiting for it).
        for mode in ("restart", "pause"):
            with self.subTest(mode=mode):
                self.redis.cli("FLUSHALL")
                self.outage_renders_each_job_once(mode)
                for process in list(self.processes.children):
                    if process is not self.redis.process and process.poll() is None:
                        self.processes.stop(process)

    def outage_renders_each_job_once(self, mode):
        api = self.api_node("api_" + mode)
        # Three workers (lease 1 s), two slow jobs: one worker is free to take a job over.
        workers = [self.fake_worker(frame_ms=150) for _ in range(3)]
        jobs = [self.submit(api, small_png())[0]["job_id"] for _ in range(2)]

        def key(job):
            return "%s:job:%s" % (self.prefix, job)

        def rendering():
            return all(self.redis.cli("HGET", key(j), "deliveries") == "1" and
                       int(self.redis.cli("HGET", key(j), "progress") or 0) >= 35 for j in jobs)
        wait_until(rendering, 60, "both jobs to be rendering")
        if mode == "restart":
            self.redis.stop()
            time.sleep(4)  # four leases
            self.redis.start()
        else:
            self.redis.process.send_signal(signal.SIGSTOP)
            time.sleep(4)
            self.redis.process.send_signal(signal.SIGCONT)
        names = ["worker%d" % (self.workers - i) for i in range(len(workers))]

        def where():
            return "\n".join(self.processes.log(name)[-2000:] for name in names)
        for job in jobs:
            try:
                state = self.wait_final(api, job, timeout=120)
            except AssertionError as e:
                raise AssertionError("%s\n%s" % (e, where()))
            self.assertEqual(state["status"], "COMPLETED", state)
            self.assertEqual(self.redis.cli("HGET", key(job), "deliveries"), "1", where())
        for name in names:
            self.assertNotIn("job_taken_over", self.processes.log(name))


class Crashes(Cluster):
    def test_job_crashing_every_delivery_ends_failed_after_three(self):
        api = self.api_node("api")
        job = self.submit(api, small_png())[0]["job_id"]
        crashed = 0
        worker = self.fake_worker("crash")
        deadline = time.monotonic() + 90
        while self.status(api, job)["status"] not in ("COMPLETED", "FAILED"):
            self.assertLess(time.monotonic(), deadline, "the job never ended")
            if worker.poll() is not None:
                self.assertNotEqual(worker.returncode, 0)
                crashed += 1
                worker = self.fake_worker("crash")  # as a supervisor would
            time.sleep(0.1)
        state = self.status(api, job)
        self.assertEqual(state["status"], "FAILED")
        self.assertIn("three times", state["error"])
        self.assertEqual(crashed, 3)
        self.assertEqual(self.redis.cli("XLEN", self.prefix + ":jobs"), "0")
        self.assertEqual(self.redis.cli("XPENDING", self.prefix + ":jobs", "workers").split()[0],
                         "0")
        self.assertEqual(self.job_keys(job), [self.prefix + ":job:" + job])


class Expiry(Cluster):
    def test_every_key_of_a_job_expires(self):
        api = self.api_node("api", ["--ttl", "2"])
        self.fake_worker(ttl=2)
        done = self.submit(api, small_png())[0]["job_id"]
        self.assertEqual(self.wait_final(api, done)["status"], "COMPLETED")
        self.assertEqual(len(self.job_keys(done)), 2)
        for key in self.job_keys(done):
            self.assertGreater(int(self.redis.cli("PTTL", key)), 0, key)
        wait_until(lambda: not self.job_keys(done), 10, "the job's keys to expire")
        status, _, _ = request(api, "GET", "/api/jobs/" + done)
        self.assertEqual(status, 404)
        # Nothing of any job is left without an expiry.
        for key in self.redis.cli("--scan", "--pattern", self.prefix + ":*").split():
            if re.search(r"[0-9a-f]{32}", key):
                self.assertGreater(int(self.redis.cli("PTTL", key)), 0, key)


class QueueBound(Cluster):
    def test_full_cluster_queue_answers_503_with_retry_after(self):
        a = self.api_node("api_a", ["--queue", "2"])
        b = self.api_node("api_b", ["--queue", "2"])
        photo = small_png()
        self.submit(a, photo)
        self.submit(b, photo)
        answer, headers = self.submit(a, photo, expect=503)
        self.assertEqual(answer["code"], "queue_full")
        self.assertEqual(headers["Retry-After"], "10")
        self.assertEqual(self.metrics(b)["morlix_queue_length"], 2)


class Nginx(Cluster):
    def nginx_config(self, listen, nodes, dist):
        with open(os.path.join(DEPLOY, "nginx", "morlix.conf")) as f:
            site = f.read()
        # The deployment's own file, pointed at this test's ports and folders.
        site = re.sub(r"upstream morlix_api \{.*?\n\}",
                      "upstream morlix_api {\n" +
                      "".join("  server 127.0.0.1:%d;\n" % p for p in nodes) +
                      "  keepalive 16;\n}", site, flags=re.S)
        site = re.sub(r"listen 80;", "listen 127.0.0.1:%d;" % listen, site)
        site = re.sub(r"root /srv/morlix/dist;", "root %s;" % dist, site)
        site = site.replace("/var/cache/nginx/morlix", os.path.join(self.folder, "bodies"))
        # As root, nginx would hand its workers to "nobody", who cannot read a private folder.
        user = "user root;" if os.geteuid() == 0 else ""
        return user + """
daemon off;
worker_processes 1;
pid %(d)s/nginx.pid;
error_log %(d)s/nginx-error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path %(d)s/client_body;
  proxy_temp_path %(d)s/proxy;
  fastcgi_temp_path %(d)s/fastcgi;
  uwsgi_temp_path %(d)s/uwsgi;
  scgi_temp_path %(d)s/scgi;
  include /etc/nginx/mime.types;
%(site)s
}
""" % {"d": self.folder, "site": site}

    def start_nginx(self, nodes):
        dist = os.path.join(self.folder, "dist")
        os.makedirs(dist, exist_ok=True)
        with open(os.path.join(dist, "index.html"), "w") as f:
            f.write("<!doctype html><title>studio</title>")
        listen = free_port()
        config = os.path.join(self.folder, "nginx.conf")
        with open(config, "w") as f:
            f.write(self.nginx_config(listen, nodes, dist))
        self.processes.start("nginx", [NGINX, "-c", config, "-p", self.folder])
        wait_until(lambda: port_open(listen), 10, "nginx")
        return listen

    def test_origins_and_metrics_hold_behind_nginx(self):
        # Nodes as deploy/ runs them: the public origin named, metrics on their own port. The
        # port is known only once nginx has one, so nginx is pointed at the nodes' ports first.
        node_ports = [free_port(), free_port()]
        listen = self.start_nginx(node_ports)
        public = "http://127.0.0.1:%d" % listen
        metrics_ports = []
        for name, port in zip(("api_a", "api_b"), node_ports):
            metrics_port = free_port()
            metrics_ports.append(metrics_port)
            argv = [RENDER, "serve", "--listen", "127.0.0.1:%d" % port, "--dist", self.folder,
                    "--redis", self.redis.url, "--redis-prefix", self.prefix, "--workers", "0",
                    "--public-origin", public,
                    "--metrics-listen", "127.0.0.1:%d" % metrics_port]
            process = self.processes.start(name, argv)
            wait_until(lambda: process.poll() is not None or port_open(port), 20, name)
            self.assertIsNone(process.poll(), self.processes.log(name))
        body, content_type = multipart(small_png())
        cases = [
            # (Host, Origin, status): nginx passes any Host on, so only the Origin counts.
            ("evil.example", "http://evil.example", 403),  # a rebound name
            ("127.0.0.1:%d" % listen, "https://127.0.0.1:%d" % listen, 403),
            ("127.0.0.1:%d" % listen, public, 202),
            ("studio.example", public, 202),
        ]
        for host, origin, expect in cases:
            status, _, answer = request(listen, "POST", "/api/jobs", body,
                                        {"Content-Type": content_type, "Host": host,
                                         "Origin": origin})
            self.assertEqual(status, expect, (host, origin, answer))
        # Metrics: never through nginx, nor on a node's public port; on the metrics port only.
        self.assertEqual(request(listen, "GET", "/metrics")[0], 404)
        self.assertEqual(request(node_ports[0], "GET", "/metrics")[0], 404)
        for port in metrics_ports:
            self.assertEqual(metrics(port)["morlix_queue_length"], 2)

    def test_slow_clients_do_not_stall_a_normal_request(self):
        nodes = [self.api_node("api_a"), self.api_node("api_b")]
        self.fake_worker()
        dist = os.path.join(self.folder, "dist")
        os.makedirs(dist)
        with open(os.path.join(dist, "index.html"), "w") as f:
            f.write("<!doctype html><title>studio</title>")
        listen = free_port()
        config = os.path.join(self.folder, "nginx.conf")
        with open(config, "w") as f:
            f.write(self.nginx_config(listen, nodes, dist))
        self.processes.start("nginx", [NGINX, "-c", config, "-p", self.folder])
        wait_until(lambda: port_open(listen), 10, "nginx")

        # A whole upload goes through and the job is followed through nginx.
        job = self.submit(listen, small_png())[0]["job_id"]
        self.assertEqual(self.wait_final(listen, job)["status"], "COMPLETED")

        # 200 clients that trickle an upload in and then hang.
        body, content_type = multipart(small_png())
        slow = []
        try:
            for _ in range(200):
                s = socket.create_connection(("127.0.0.1", listen))
                s.sendall(("POST /api/jobs HTTP/1.1\r\nHost: studio\r\nContent-Type: %s\r\n"
                           "Content-Length: %d\r\n\r\n" % (content_type, len(body))).encode() +
                          body[:100])
                slow.append(s)
            time.sleep(0.5)
            started = time.monotonic()
            status, _, answer = request(listen, "GET", "/api/jobs/" + job, timeout=5)
            elapsed = time.monotonic() - started
            self.assertEqual(status, 200, answer)
            self.assertLess(elapsed, 1.0)
            status, _, page = request(listen, "GET", "/", timeout=5)
            self.assertEqual(status, 200)
            self.assertIn(b"studio", page)
        finally:
            for s in slow:
                s.close()
        # Requests are spread over both API nodes.
        def answered(name):
            return self.processes.log(name).count('"event":"http_request"')
        before = [answered("api_a"), answered("api_b")]
        for _ in range(10):
            self.assertEqual(request(listen, "GET", "/api/jobs/" + job)[0], 200)
        after = [answered("api_a"), answered("api_b")]
        self.assertGreater(after[0], before[0])
        self.assertGreater(after[1], before[1])
        # Header fields over the cap are refused by nginx itself.
        status, _, _ = request(listen, "GET", "/api/jobs/" + job, headers={"X-Big": "a" * 9000})
        self.assertEqual(status, 400)
        self.assertEqual([answered("api_a"), answered("api_b")], after)
        # Bodies over the cap are refused by nginx itself, before they are sent.
        with socket.create_connection(("127.0.0.1", listen), timeout=5) as s:
            s.sendall(("POST /api/jobs HTTP/1.1\r\nHost: studio\r\nContent-Type: %s\r\n"
                       "Content-Length: %d\r\n\r\n" % (content_type, 17 << 20)).encode())
            self.assertTrue(s.recv(100).startswith(b"HTTP/1.1 413"))


if __name__ == "__main__":
    unittest.main()
