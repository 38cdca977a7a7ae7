"""Jobs per minute on the Redis road with 1, 2 and 4 worker processes, and the per-job
overhead of the Redis road against the in-process road on the same photo and cores.

Every figure comes from this one run on this machine; ratios are printed beside them.
  MORLIX_BUILD_DIR             build folder holding morlix-render (default: build/)
  MORLIX_BENCH_WORKER_COUNTS   worker processes to try (default: "1 2 4")
  MORLIX_BENCH_JOBS_PER_WORKER timed jobs per worker process (default: 2)
  MORLIX_BENCH_OVERHEAD_JOBS   sequential jobs on each road for the overhead (default: 3)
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
PER_WORKER = int(os.environ.get("MORLIX_BENCH_JOBS_PER_WORKER", "2"))
OVERHEAD_JOBS = int(os.environ.get("MORLIX_BENCH_OVERHEAD_JOBS", "3"))
CUTOUT = os.environ.get("MORLIX_BENCH_CUTOUT_SIZE")
ENGINE = ["--cutout-size", CUTOUT] if CUTOUT else []
CPUS = os.cpu_count() or 1
HAS_TASKSET = shutil.which("taskset") is not None


def cores_for(index):
    """Two cores per worker while the machine has them; shared beyond that."""
    first = (2 * index) % CPUS
    return "%d,%d" % (first, (first + 1) % CPUS) if CPUS > 1 else "0"


def pinned(cores, argv):
    return (["taskset", "-c", cores] + argv) if HAS_TASKSET else argv


class Bench:
    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="morlix-scale-bench-")
        self.processes = t.Processes(self.folder)
        self.photo = t.read_photo()

    def close(self):
        self.processes.stop_all()
        shutil.rmtree(self.folder, ignore_errors=True)

    def submit(self, port):
        body, content_type = t.multipart(self.photo)
        status, _, answer = t.request(port, "POST", "/api/jobs", body,
                                      {"Content-Type": content_type})
        if status != 202:
            raise RuntimeError("submit answered %d: %r" % (status, answer))
        return t.json.loads(answer)["job_id"]

    def wait_all(self, port, jobs, timeout=900):
        left = set(jobs)
        deadline = time.monotonic() + timeout
        while left:
            if time.monotonic() > deadline:
                raise RuntimeError("jobs did not finish")
            for job in list(left):
                _, _, answer = t.request(port, "GET", "/api/jobs/" + job)
                state = t.json.loads(answer)
                if state["status"] == "FAILED":
                    raise RuntimeError("a job failed: %s" % state["error"])
                if state["status"] == "COMPLETED":
                    left.discard(job)
            time.sleep(0.02)
        return time.monotonic()

    def redis_cluster(self, workers, prefix):
        redis = t.Redis(self.processes, self.folder)
        redis.start()
        port = t.free_port()
        self.processes.start("api-" + prefix, [t.RENDER, "serve", "--listen",
                                               "127.0.0.1:%d" % port, "--dist", self.folder,
                                               "--redis", redis.url, "--redis-prefix", prefix,
                                               "--workers", "0", "--queue", "1000"])
        t.wait_until(lambda: t.port_open(port), 30, "the API node")
        for i in range(workers):
            self.processes.start("worker-%s-%d" % (prefix, i), pinned(
                cores_for(i), [t.RENDER, "worker", "--redis", redis.url, "--redis-prefix",
                               prefix] + ENGINE))
        t.wait_until(lambda: t.metrics(port).get("morlix_workers_live", 0)
                     >= workers, 120, "the workers")
        return redis, port

    def throughput(self, workers):
        redis, port = self.redis_cluster(workers, "scale%d" % workers)
        # One untimed job per worker: the model's first inference is slower than the rest.
        self.wait_all(port, [self.submit(port) for _ in range(workers)])
        started = time.monotonic()
        jobs = [self.submit(port) for _ in range(workers * PER_WORKER)]
        ended = self.wait_all(port, jobs)
        self.processes.stop_all()
        self.processes.children.clear()
        return len(jobs) * 60.0 / (ended - started)

    def sequential(self, port):
        self.wait_all(port, [self.submit(port)])  # warm-up
        times = []
        for _ in range(OVERHEAD_JOBS):
            started = time.monotonic()
            job = self.submit(port)
            times.append(self.wait_all(port, [job]) - started)
        return statistics.median(times)

    def in_process_job(self):
        port = t.free_port()
        self.processes.start("in-process", pinned(cores_for(0), [
            t.RENDER, "serve", "--listen", "127.0.0.1:%d" % port, "--dist", self.folder,
            "--workers", "1"] + ENGINE))
        t.wait_until(lambda: t.port_open(port), 120, "the in-process node")
        seconds = self.sequential(port)
        self.processes.stop_all()
        self.processes.children.clear()
        return seconds

    def redis_job(self):
        _, port = self.redis_cluster(1, "overhead")
        seconds = self.sequential(port)
        self.processes.stop_all()
        self.processes.children.clear()
        return seconds


def main():
    if not os.access(t.RENDER, os.X_OK):
        sys.exit("redis scaling bench: %s not built (run ./studio build)" % t.RENDER)
    bench = Bench()
    try:
        print("redis scaling bench: %d cores, taskset %s, %d timed jobs per worker, cut-out %s"
              % (CPUS, "on" if HAS_TASKSET else "missing", PER_WORKER, CUTOUT or "default"))
        rates = {}
        for workers in COUNTS:
            rates[workers] = bench.throughput(workers)
            exclusive = "own cores" if 2 * workers <= CPUS else "sharing cores"
            print("  %d worker process(es), %s: %.2f jobs/min" % (workers, exclusive,
                                                                 rates[workers]))
        if 1 in rates:
            for workers in COUNTS:
                if workers > 1:
                    print("  scaling %d/1: %.2fx = %.2f of linear (goal >= 0.85)" % (
                        workers, rates[workers] / rates[1], rates[workers] / (workers * rates[1])))
        in_process = bench.in_process_job()
        on_redis = bench.redis_job()
        print("  one job, in-process road: %.3f s (median of %d)" % (in_process, OVERHEAD_JOBS))
        print("  one job, Redis road:      %.3f s (median of %d)" % (on_redis, OVERHEAD_JOBS))
        print("  Redis road overhead: %+.1f %% (goal < 5 %%)" % (
            100.0 * (on_redis - in_process) / in_process))
    finally:
        bench.close()


if __name__ == "__main__":
    main()
