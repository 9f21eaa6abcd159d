"""Runs one document through the MCP server, as a client would: detect_pii,
then redact_document, on one connection; and measures the server's peak
memory and time with /usr/bin/time. A server that runs past its time or its
memory allowance is killed, and the run says so. Used by the PDF benchmarks
(bench/pdf_hostile.py, bench/pdf_corpus.py)."""

import json
import os
import re
import signal
import subprocess
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PROGRAM = os.path.join(ROOT, "build", "mcp", "nuvrel-mcp")
MODELS = os.path.join(ROOT, "spike", "models", "nuvrel")


def _rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def _children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def _text(answer):
    if answer is None:
        return None
    if "error" in answer:
        return "error: " + answer["error"].get("message", "")
    result = answer.get("result", {})
    text = "".join(part.get("text", "") for part in result.get("content", []))
    return ("tool error: " if result.get("isError") else "") + text


def run(path, output, program=PROGRAM, models=MODELS, timeout=120.0, memory_cap_mib=4096, redact=True):
    """{detect, redact: answer texts or None, status, peak_mib, seconds,
    killed: None, "time" or "memory"}."""
    calls = [{"name": "detect_pii", "arguments": {"path": path}}]
    if redact:
        calls.append({"name": "redact_document", "arguments": {"path": path, "output_path": output}})
    lines = "".join(json.dumps({"jsonrpc": "2.0", "id": i + 1, "method": "tools/call", "params": c}) + "\n"
                    for i, c in enumerate(calls))
    env = dict(os.environ, NUVREL_MODEL_DIR=models)
    started = time.monotonic()
    timer = subprocess.Popen(["/usr/bin/time", "-f", "peak_kib=%M", program], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, start_new_session=True)
    killed = [None]
    observed = [0]

    def watch():
        cap = memory_cap_mib * 1024
        while timer.poll() is None:
            over_time = time.monotonic() - started > timeout
            rss = max([_rss_kib(child) for child in _children(timer.pid)] + [0])
            observed[0] = max(observed[0], rss)
            over_memory = rss > cap
            if over_time or over_memory:
                killed[0] = "time" if over_time else "memory"
                os.killpg(timer.pid, signal.SIGKILL)
                return
            time.sleep(0.05)

    watcher = threading.Thread(target=watch)
    watcher.start()
    out, err = timer.communicate(lines.encode())
    seconds = time.monotonic() - started
    watcher.join()
    answers = {}
    for line in out.decode(errors="replace").splitlines():
        try:
            answer = json.loads(line)
        except ValueError:
            continue
        answers[answer.get("id")] = answer
    err = err.decode(errors="replace")
    peak = re.search(r"peak_kib=(\d+)", err)
    signaled = re.search(r"Command terminated by signal (\d+)", err)
    status = timer.returncode if not signaled else -int(signaled.group(1))
    return {
        "detect": _text(answers.get(1)),
        "redact": _text(answers.get(2)) if redact else None,
        "status": status,
        # Killed with the server, /usr/bin/time says nothing: the largest
        # size seen while it ran stands in.
        "peak_mib": int(peak.group(1)) / 1024 if peak else observed[0] / 1024,
        "seconds": seconds,
        "killed": killed[0],
    }
