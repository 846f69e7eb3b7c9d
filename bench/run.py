#!/usr/bin/env python3
"""The shell against the bare engine, one table. Run through bench/run.sh,
which builds the bench preset and gives this a private X server and bus."""
import argparse
import os
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, ROOT)
from bench.harness import loopback, startup, stats  # noqa: E402

ROWS = [("service page requested", "requested", "{:.0f}", "ms"),
        ("service page `load`", "load", "{:.0f}", "ms"),
        ("two frames after `load`", "frames", "{:.0f}", "ms"),
        ("CPU time to `load`, 3 processes", "cpu_load", "{:.0f}", "ms"),
        ("PSS UI at load", "pss_ui_load", "{:.1f}", "MiB"),
        ("PSS web at load", "pss_web_load", "{:.1f}", "MiB"),
        ("PSS network at load", "pss_network_load", "{:.1f}", "MiB"),
        ("PSS all at load", "pss_all_load", "{:.1f}", "MiB"),
        ("PSS UI load+1 s", "pss_ui_later", "{:.1f}", "MiB"),
        ("PSS web load+1 s", "pss_web_later", "{:.1f}", "MiB"),
        ("PSS network load+1 s", "pss_network_later", "{:.1f}", "MiB"),
        ("PSS all load+1 s", "pss_all_later", "{:.1f}", "MiB"),
        ("processes at load", "processes_load", "{:.0f}", ""),
        ("processes load+1 s", "processes", "{:.0f}", "")]


def start_page_file(url, work):
    """The shell's own start page with the loopback URL, for the bare program."""
    with open(os.path.join(ROOT, "www", "index.html"), encoding="utf-8") as f:
        text = f.read().replace("@SERVICE_URL@", url).replace("@SERVICE_HOST@", "127.0.0.1")
    path = os.path.join(work, "index.html")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


def startup_table(build, port, runs, work):
    server = loopback.Loopback(port)
    url = f"http://127.0.0.1:{port}/"
    bare = f"{build}/bench/bare_program"
    # "bare+start": the bare program through the same start page, so the
    # engine's cost of the extra navigation shows apart from the shell's.
    programs = {"bare": [bare, url],
                "bare+start": [bare, "--file", "index.html=" + start_page_file(url, work), "bare://localhost/index.html"],
                "shell": [f"{build}/bench/tramonte-orvalis-bench"]}
    results = startup.interleaved(programs, server, runs)
    server.close()
    table = stats.Table(f"Start-up, exec → … ({runs} interleaved runs each, loopback service)", programs)
    for figure, key, fmt, unit in ROWS:
        table.add(figure, [[r[key] for r in results[name]] for name in programs], fmt, unit)
    return table


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/bench")
    parser.add_argument("--port", type=int, default=47851)
    parser.add_argument("--runs", type=int, default=12)
    parser.add_argument("--only", default="startup,origin,bridge")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    only = set(args.only.split(","))
    print(f"# bench {time.strftime('%Y-%m-%d %H:%M')}, load {os.getloadavg()[0]:.1f}, {os.cpu_count()} cores\n",
          flush=True)
    with tempfile.TemporaryDirectory(prefix="bench-") as work:
        if "startup" in only:
            print(startup_table(build, args.port, args.runs, work).render() + "\n", flush=True)


if __name__ == "__main__":
    main()
