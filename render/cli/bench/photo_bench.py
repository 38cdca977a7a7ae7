#!/usr/bin/env python3
"""Photos sent ahead, measured through `morlix-render serve` as the studio uses it.

In one run, on the same pinned cores, for each photo:
  - ready:  POST /api/jobs with the photo_id of a READY cut-out -> COMPLETED, against the
            encode floor (Debian's ffmpeg encoding the same frames and sound, dumped raw, with
            the job's codec settings); goal <= 1.05x.
  - again:  a second render of the same photo with another theme and format, against the
            first render (the photo sent as a file, cut out inside the job); goal <= 0.7x.
  - ahead:  POST /api/photos -> silhouette PNG received, against the cut-out's own time
            (the service's cutout stage, from /metrics); goal <= cut-out + 300 ms.

  MORLIX_BUILD_DIR   build folder holding morlix-render (default: build/)
  MORLIX_BENCH_CPUS  cores to pin everything to (default: 0,1)
  MORLIX_BENCH_RUNS  repetitions; the best of each figure is reported (default: 2)
"""
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request
import uuid

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
BUILD = os.environ.get("MORLIX_BUILD_DIR", os.path.join(ROOT, "build"))
EXE = os.path.join(BUILD, "morlix-render")
CPUS = os.environ.get("MORLIX_BENCH_CPUS", "0,1")
RUNS = int(os.environ.get("MORLIX_BENCH_RUNS", "2"))
ASTRONAUT = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png"
POLL = 0.01


def pin(argv):
    return (["taskset", "-c", CPUS] if shutil.which("taskset") else []) + argv


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def form(fields, files):
    boundary = uuid.uuid4().hex
    body = b""
    for name, value in fields.items():
        body += (f'--{boundary}\r\nContent-Disposition: form-data; name="{name}"\r\n\r\n'
                 f"{value}\r\n").encode()
    for name, (file_name, data) in files.items():
        body += (f'--{boundary}\r\nContent-Disposition: form-data; name="{name}"; '
                 f'filename="{file_name}"\r\nContent-Type: application/octet-stream\r\n\r\n').encode()
        body += data + b"\r\n"
    body += f"--{boundary}--\r\n".encode()
    return body, f"multipart/form-data; boundary={boundary}"


class Service:
    def __init__(self, scratch):
        self.port = free_port()
        self.base = f"http://127.0.0.1:{self.port}"
        self.log = open(os.path.join(scratch, "serve.log"), "wb")
        self.proc = subprocess.Popen(
            pin([EXE, "serve", "--listen", f"127.0.0.1:{self.port}", "--workers", "1",
                 "--dist", scratch]), stdout=self.log, stderr=self.log)
        deadline = time.time() + 60
        while time.time() < deadline:
            try:
                self.get("/api/health")
                return
            except OSError:
                time.sleep(0.05)
        raise SystemExit("photo-bench: the service did not start")

    def get(self, path):
        with urllib.request.urlopen(self.base + path, timeout=120) as r:
            return r.read()

    def post(self, path, fields, files):
        body, content_type = form(fields, files)
        request = urllib.request.Request(self.base + path, data=body, method="POST",
                                         headers={"Content-Type": content_type})
        with urllib.request.urlopen(request, timeout=120) as r:
            return json.loads(r.read())

    def wait(self, path, done):
        while True:
            state = json.loads(self.get(path))
            if state["status"] in done:
                return state
            time.sleep(POLL)

    def stage_seconds(self, stage):
        text = self.get("/metrics").decode()
        found = re.search(r'morlix_stage_duration_seconds_sum\{stage="' + stage + r'"\} ([0-9.]+)',
                          text)
        return float(found.group(1)) if found else 0.0

    def job(self, fields, files):
        start = time.monotonic()
        job_id = self.post("/api/jobs", fields, files)["job_id"]
        state = self.wait(f"/api/jobs/{job_id}", ("COMPLETED", "FAILED"))
        took = time.monotonic() - start
        if state["status"] != "COMPLETED":
            raise SystemExit(f"photo-bench: job failed: {state}")
        return took

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=30)
        self.log.close()


def encode_floor(scratch, photo, fields):
    frames = os.path.join(scratch, "frames.rgba")
    audio = os.path.join(scratch, "audio.f32")
    subprocess.run(pin([EXE, "render", photo, "-o", os.path.join(scratch, "dumped.mp4"),
                        "--name", fields["name"], "--theme", fields["theme"], "--format",
                        fields["format"], "--dump-frames", frames, "--dump-audio", audio]),
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    size = {"portrait": "1080x1920", "square": "1080x1080"}.get(fields["format"], "1920x1080")
    start = time.monotonic()
    subprocess.run(pin([
        "ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgba", "-s", size, "-r",
        "30", "-i", frames, "-f", "f32le", "-ar", "48000", "-ac", "2", "-i", audio, "-vf",
        "scale=out_color_matrix=bt709:out_range=tv:flags=bilinear+accurate_rnd,format=yuv420p",
        "-c:v", "libx264", "-preset", "veryfast", "-crf", "20", "-profile:v", "high", "-g", "60",
        "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709", "-c:a", "aac",
        "-b:a", "192k", "-movflags", "+faststart", os.path.join(scratch, "floor.mp4")]),
        check=True)
    took = time.monotonic() - start
    os.remove(frames)
    os.remove(audio)
    return took


def main():
    if not os.access(EXE, os.X_OK):
        raise SystemExit(f"photo-bench: {EXE} not built (run ./studio build)")
    parent = "/dev/shm" if shutil.disk_usage("/dev/shm").free > 4_000_000_000 else None
    scratch = tempfile.mkdtemp(prefix="morlix-photo-bench.", dir=parent)
    try:
        big = os.path.join(scratch, "photo-12mp.jpg")
        subprocess.run(["convert", ASTRONAUT, "-resize", "4000x3000!", "-quality", "92", big],
                       check=True)
        print(f"photo-bench: cores {CPUS}, best of {RUNS}")
        first_look = {"name": "BENCH", "theme": "classic", "format": "landscape"}
        second_look = {"name": "BENCH", "theme": "gold", "format": "portrait"}
        for photo in (ASTRONAUT, big):
            data = open(photo, "rb").read()
            label = os.path.basename(photo)
            best = {}

            def keep(key, value):
                best[key] = min(best.get(key, value), value)

            for _ in range(RUNS):
                # Every run starts a service of its own, to which the photo is new.
                variant = data
                service = Service(scratch)
                try:
                    files = {"file": (label, variant)}
                    first = service.job(first_look, files)  # cut out inside the job
                    photo_id = service.post("/api/photos", {}, files)["photo_id"]
                    again = service.job(dict(second_look, photo_id=photo_id), {})
                    ready = service.job(dict(first_look, photo_id=photo_id), {})
                    keep("first", first)
                    keep("again", again)
                    keep("ready", ready)
                finally:
                    service.stop()
                # Photo accepted -> silhouette, on an idle service that has not seen it.
                service = Service(scratch)
                try:
                    before = service.stage_seconds("cutout")
                    decode_before = service.stage_seconds("decode")
                    start = time.monotonic()
                    photo_id = service.post("/api/photos", {}, {"file": (label, variant)})["photo_id"]
                    service.wait(f"/api/photos/{photo_id}", ("READY", "FAILED"))
                    service.get(f"/api/photos/{photo_id}/silhouette")
                    ahead = time.monotonic() - start
                    cutout = service.stage_seconds("cutout") - before
                    decode = service.stage_seconds("decode") - decode_before
                    if ahead - cutout < best.get("ahead_over", float("inf")):
                        best["ahead_over"] = ahead - cutout
                        best["cutout"] = cutout
                        best["decode"] = decode
                finally:
                    service.stop()
                keep("floor", encode_floor(scratch, photo, first_look))
            print(f"{label}:")
            print(f"  generate with a ready cut-out {best['ready']:.2f} s, encode floor "
                  f"{best['floor']:.2f} s: {best['ready'] / best['floor']:.3f}x (goal <= 1.05x)")
            print(f"  first render {best['first']:.2f} s, another look {best['again']:.2f} s: "
                  f"{best['again'] / best['first']:.3f}x (goal <= 0.7x)")
            print(f"  photo accepted -> silhouette: cut-out {best['cutout'] * 1000:.0f} ms + "
                  f"{best['ahead_over'] * 1000:.0f} ms (goal <= +300 ms), of which decoding "
                  f"the photo {best['decode'] * 1000:.0f} ms")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
