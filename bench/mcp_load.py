#!/usr/bin/python3
"""The MCP server under load: many requests on one connection.

Starts the built nuvrel-mcp with the development models, writes REQUESTS
lines on its standard input without waiting for answers (a mix of
tools/list, detect_pii on small texts, ping, notifications and bad lines:
malformed JSON, unknown methods and tools, missing arguments) and reads the
answers as they come. Checks that every request is answered once, in order,
and prints the throughput and the server's resident memory every
REQUESTS/10 answers, with its growth from the 1,000th answer on.

    /usr/bin/python3 bench/mcp_load.py [--program PATH] [--requests N] [--models DIR]
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

TEXTS = [
    "Alice Smith met Bob Jones of Acme Corp.",
    "Write to alice.smith@example.com or call (555) 123-4567 today.",
    "Her SSN 078-05-1120 is on file; card 4111 1111 1111 1111.",
    "Nothing to see here.",
    "Dr. Carol White, 12 Main Street, Springfield, on 2024-03-05 from 10.0.0.1.",
]


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def requests(count, files):
    """(line, expected id or "null" for a parse error, or None for no answer)."""
    for i in range(count):
        kind = i % 10
        rid = i + 1
        if kind in (0, 1, 2):
            yield json.dumps({"jsonrpc": "2.0", "id": rid, "method": "tools/list"}), rid
        elif kind in (3, 4, 5):
            call = {"name": "detect_pii", "arguments": {"path": files[i % len(files)]}}
            yield json.dumps({"jsonrpc": "2.0", "id": rid, "method": "tools/call", "params": call}), rid
        elif kind == 6:
            yield '{"jsonrpc": "2.0", "id": %d, "method": ' % rid, "null"
        elif kind == 7:
            yield json.dumps({"jsonrpc": "2.0", "id": rid, "method": "no/such"}), rid
        elif kind == 8:
            call = {"name": "detect_pii" if i % 20 == 8 else "no_such_tool", "arguments": {}}
            yield json.dumps({"jsonrpc": "2.0", "id": rid, "method": "tools/call", "params": call}), rid
        else:
            if i % 20 == 9:
                yield json.dumps({"jsonrpc": "2.0", "method": "notifications/initialized"}), None
            else:
                yield json.dumps({"jsonrpc": "2.0", "id": rid, "method": "ping"}), rid


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "mcp", "nuvrel-mcp"))
    parser.add_argument("--requests", type=int, default=10000)
    parser.add_argument("--models", default=os.path.join(ROOT, "spike", "models", "nuvrel"))
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as scratch:
        files = []
        for n, text in enumerate(TEXTS):
            path = os.path.join(scratch, f"text{n}.txt")
            with open(path, "w", encoding="utf-8") as f:
                f.write(text + "\n")
            files.append(path)
        plan = list(requests(args.requests, files))
        expected = [e for _, e in plan if e is not None]

        env = dict(os.environ, NUVREL_MODEL_DIR=args.models)
        server = subprocess.Popen([args.program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, env=env)

        def feed():
            try:
                for line, _ in plan:
                    server.stdin.write(line.encode() + b"\n")
                server.stdin.close()
            except BrokenPipeError:
                pass

        start = time.monotonic()
        writer = threading.Thread(target=feed)
        writer.start()
        step = max(1, len(expected) // 10)
        samples = []
        faults = []
        answered = 0
        for want in expected:
            line = server.stdout.readline()
            if not line:
                faults.append(f"no answer for request {want}: the server ended after {answered} answers")
                break
            answer = json.loads(line)
            got = answer.get("id")
            if (want == "null" and got is not None) or (want != "null" and got != want):
                faults.append(f"answer {answered + 1}: id {got!r}, expected {want!r}")
            answered += 1
            if answered == 1000 or answered % step == 0:
                samples.append((answered, time.monotonic() - start, rss_kib(server.pid)))
        writer.join()
        extra = server.stdout.read()
        if extra:
            faults.append(f"{len(extra.splitlines())} answers more than requests")
        status = server.wait()
        elapsed = time.monotonic() - start

    print(f"{args.requests} requests ({len(expected)} answered ones) in {elapsed:.2f} s: "
          f"{args.requests / elapsed:.0f} requests/s; server exit status {status}")
    print(f"{'answers':>8} {'seconds':>8} {'RSS MiB':>8}")
    for n, t, rss in samples:
        print(f"{n:>8} {t:>8.2f} {rss / 1024:>8.1f}")
    base = next((rss for n, _, rss in samples if n >= 1000), None)
    if base is not None:
        last = samples[-1][2]
        peak = max(rss for n, _, rss in samples if n >= 1000)
        print(f"RSS from the 1,000th answer on: {base / 1024:.1f} -> {last / 1024:.1f} MiB "
              f"(peak {peak / 1024:.1f}, growth {(last - base) / 1024:+.1f} MiB)")
    for fault in faults[:20]:
        print("FAULT:", fault)
    return 1 if faults or status != 0 else 0


if __name__ == "__main__":
    sys.exit(main())
