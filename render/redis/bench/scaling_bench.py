"""Jobs per minute on the Redis road with 1, 2 and 4 worker processes, and the per-job
overhead of the Redis road against the in-process road on the same photo and cores.

Every figure comes from this one run on this machine; ratios are printed beside them, with the
machine's load average while each was measured (other work on the machine slows every road).

Throughput is the steady rate: the queue holds more jobs than the workers take, so every worker
is busy for the whole timed window, which runs from the completion that ends the warm-up (each
worker's first job) to the one that ends the timed jobs. Completions are followed through the
API node's metrics, one request per poll whatever the number of jobs.

The overhead runs both roads side by side, pinned to the same cores, and alternates their jobs,
so a change in the machine's load falls on both alike. Beside wall time it prints the CPU time
per job of every process of each road (API node, worker, redis-server on the Redis road).
  MORLIX_BUILD_DIR             build folder holding morlix-render (default: build/)
  MORLIX_BENCH_WORKER_COUNTS   worker processes to try (default: "1 2 4")
  MORLIX_BENCH_JOBS_PER_WORKER timed jobs per worker process (default: 3)
  MORLIX_BENCH_ROUNDS          rounds over the counts, every other one backwards (default: 2)
  MORLIX_BENCH_OVERHEAD_JOBS   jobs on each road for the overhead (default: 4)
  MORLIX_BENCH_CUTOUT_SIZE     the cut-out model's input size (default: the engine's own)
"""
import os
import shutil
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
import scale_out_test as t  # noqa: E402  (the tests' process and HTTP helpers)

ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
BUILD = os.environ.get("MORLIX_BUILD_DIR", os.path.join(ROOT, "build"))
t.RENDER = os.path.join(BUILD, "morlix-render")
t.REDIS_SERVER = shutil.which("redis-server") or "redis-server"
t.PHOTO = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png"
COUNTS = [int(n) for n in os.environ.get("MORLIX_BENCH_WORKER_COUNTS", "1 2 4").split()]
PER_WORKER = int(os.environ.get("MORLIX_BENCH_JOBS_PER_WORKER", "3"))
ROUNDS = int(os.environ.get("MORLIX_BENCH_ROUNDS", "2"))
OVERHEAD_JOBS = int(os.environ.get("MORLIX_BENCH_OVERHEAD_JOBS", "4"))
CUTOUT = os.environ.get("MORLIX_BENCH_CUTOUT_SIZE")
ENGINE = ["--cutout-size", CUTOUT] if CUTOUT else []
CPUS = os.cpu_count() or 1
HAS_TASKSET = shutil.which("taskset") is not None
TICKS = os.sysconf("SC_CLK_TCK")
COMPLETED = 'morlix_jobs_finished_total{status="COMPLETED"}'
FAILED = 'morlix_jobs_finished_total{status="FAILED"}'


class DeployedRedis(t.Redis):
    """redis-server with the deployment's own settings (AOF synced each second), on this
    bench's port and folder."""

    def argv(self):
        return [t.REDIS_SERVER, os.path.join(ROOT, "deploy", "redis", "morlix-redis.conf"),
                "--port", str(self.port), "--dir", self.folder, "--daemonize", "no"]


def cores_for(index):
    """Two cores per worker while the machine has them; shared beyond that."""
    first = (2 * index) % CPUS
    return "%d,%d" % (first, (first + 1) % CPUS) if CPUS > 1 else "0"


def pinned(cores, argv):
    return (["taskset", "-c", cores] + argv) if HAS_TASKSET else argv


def load():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def cpu_seconds(processes):
    """User and system time so far of the given processes, all their threads."""
    total = 0
    for process in processes:
        with open("/proc/%d/stat" % process.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        total += int(fields[11]) + int(fields[12])  # utime, stime
    return total / TICKS


class Bench:
    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="morlix-scale-bench-")
        self.processes = t.Processes(self.folder)
        self.photo = t.read_photo()
        self.body, self.content_type = t.multipart(self.photo)

    def close(self):
        self.processes.stop_all()
        shutil.rmtree(self.folder, ignore_errors=True)

    def stop_all(self):
        self.processes.stop_all()
        self.processes.children.clear()

    def submit(self, port):
        status, _, answer = t.request(port, "POST", "/api/jobs", self.body,
                                      {"Content-Type": self.content_type})
        if status != 202:
            raise RuntimeError("submit answered %d: %r" % (status, answer))
        return t.json.loads(answer)["job_id"]

    def one_job(self, port, timeout=600):
        """Seconds from submitting one job to seeing it completed."""
        started = time.monotonic()
        job = self.submit(port)
        while time.monotonic() - started < timeout:
            state = t.json.loads(t.request(port, "GET", "/api/jobs/" + job)[2])
            if state["status"] == "FAILED":
                raise RuntimeError("a job failed: %s" % state["error"])
            if state["status"] == "COMPLETED":
                return time.monotonic() - started
            time.sleep(0.02)
        raise RuntimeError("a job did not finish")

    def redis_cluster(self, workers, prefix):
        # A folder of its own: a server that found an earlier run's append-only file would
        # start with its counts.
        folder = tempfile.mkdtemp(prefix=prefix + "-", dir=self.folder)
        redis = DeployedRedis(self.processes, folder)
        redis.start()
        port = t.free_port()
        api = self.processes.start("api-" + prefix, [
            t.RENDER, "serve", "--listen", "127.0.0.1:%d" % port, "--dist", self.folder,
            "--redis", redis.url, "--redis-prefix", prefix, "--workers", "0", "--queue", "1000"])
        t.wait_until(lambda: t.port_open(port), 30, "the API node")
        started = []
        for i in range(workers):
            started.append(self.processes.start("worker-%s-%d" % (prefix, i), pinned(
                cores_for(i), [t.RENDER, "worker", "--redis", redis.url, "--redis-prefix",
                               prefix] + ENGINE)))
        t.wait_until(lambda: t.metrics(port).get("morlix_workers_live", 0)
                     >= workers, 120, "the workers")
        return redis, api, started, port

    def throughput(self, workers):
        """Steady jobs per minute, CPU seconds per job, load average while measured."""
        _, _, started, port = self.redis_cluster(workers, "scale%d" % workers)
        timed = workers * PER_WORKER
        if t.metrics(port).get(COMPLETED, 0):
            raise RuntimeError("the store already counts finished jobs")
        # Warm-up, timed jobs, and one more per worker so nobody idles before the window ends.
        for _ in range(workers + timed + workers):
            self.submit(port)
        window = []
        loads = []
        deadline = time.monotonic() + 1800
        while True:
            values = t.metrics(port)
            if values.get(FAILED, 0):
                raise RuntimeError("a job failed")
            done = int(values.get(COMPLETED, 0))
            if done >= workers and not window:
                window.append((time.monotonic(), cpu_seconds(started)))
                loads.append(load())
            if done >= workers + timed:
                window.append((time.monotonic(), cpu_seconds(started)))
                loads.append(load())
                break
            if time.monotonic() > deadline:
                raise RuntimeError("jobs did not finish")
            time.sleep(0.05)
        self.stop_all()
        (t0, c0), (t1, c1) = window
        return timed * 60.0 / (t1 - t0), (c1 - c0) / timed, statistics.mean(loads)

    def overhead(self):
        """Both roads at once on the same cores; their jobs alternate."""
        local_port = t.free_port()
        local = self.processes.start("in-process", pinned(cores_for(0), [
            t.RENDER, "serve", "--listen", "127.0.0.1:%d" % local_port, "--dist", self.folder,
            "--workers", "1"] + ENGINE))
        t.wait_until(lambda: t.port_open(local_port), 120, "the in-process node")
        redis, api, workers, redis_port = self.redis_cluster(1, "overhead")
        roads = {"in-process": (local_port, [local]),
                 "redis": (redis_port, [api, workers[0], redis.process])}
        for port, _ in roads.values():
            self.one_job(port)  # warm-up: the model's first inference is slower
        seconds = {name: [] for name in roads}
        cpu = {name: 0.0 for name in roads}
        loads = []
        for i in range(OVERHEAD_JOBS):
            # ABBA order, so a steady drift in load falls on both roads alike.
            order = list(roads) if i % 2 == 0 else list(reversed(list(roads)))
            for name in order:
                port, processes = roads[name]
                before = cpu_seconds(processes)
                seconds[name].append(self.one_job(port))
                cpu[name] += cpu_seconds(processes) - before
                loads.append(load())
        self.stop_all()
        return ({name: statistics.median(s) for name, s in seconds.items()},
                {name: c / OVERHEAD_JOBS for name, c in cpu.items()}, statistics.mean(loads))


def main():
    if not os.access(t.RENDER, os.X_OK):
        sys.exit("redis scaling bench: %s not built (run ./studio build)" % t.RENDER)
    bench = Bench()
    try:
        print("redis scaling bench: %d cores, taskset %s, %d timed jobs per worker, %d round(s),"
              " cut-out %s" % (CPUS, "on" if HAS_TASKSET else "missing", PER_WORKER, ROUNDS,
                               CUTOUT or "default"), flush=True)
        runs = {n: [] for n in COUNTS}
        for round_index in range(ROUNDS):
            order = COUNTS if round_index % 2 == 0 else list(reversed(COUNTS))
            for workers in order:
                rate, cpu, busy = bench.throughput(workers)
                runs[workers].append(rate)
                exclusive = "own cores" if 2 * workers <= CPUS else "sharing cores"
                print("  round %d, %d worker process(es), %s: %.2f jobs/min, %.1f CPU s/job,"
                      " load average %.1f" % (round_index + 1, workers, exclusive, rate, cpu,
                                              busy), flush=True)
        rates = {n: statistics.mean(r) for n, r in runs.items()}
        for workers in COUNTS:
            print("  %d worker process(es): %.2f jobs/min (mean of %d)" % (
                workers, rates[workers], len(runs[workers])))
        if 1 in rates:
            for workers in COUNTS:
                if workers > 1:
                    print("  scaling %d/1: %.2fx = %.2f of linear (goal >= 0.85)" % (
                        workers, rates[workers] / rates[1], rates[workers] / (workers * rates[1])))
        seconds, cpu, busy = bench.overhead()
        print("  one job, in-process road: %.3f s (median of %d), %.2f CPU s" % (
            seconds["in-process"], OVERHEAD_JOBS, cpu["in-process"]))
        print("  one job, Redis road:      %.3f s (median of %d), %.2f CPU s"
              " (API node, worker, redis-server)" % (seconds["redis"], OVERHEAD_JOBS,
                                                     cpu["redis"]))
        print("  Redis road overhead: %+.1f %% wall time, %+.1f %% CPU time (goal < 5 %%),"
              " load average %.1f" % (
                  100.0 * (seconds["redis"] - seconds["in-process"]) / seconds["in-process"],
                  100.0 * (cpu["redis"] - cpu["in-process"]) / cpu["in-process"], busy))
    finally:
        bench.close()


if __name__ == "__main__":
    main()
