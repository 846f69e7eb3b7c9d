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
from bench.harness import bridge, flood, loopback, origin, slow_dns, startup, stats  # noqa: E402

RENDERER = "WEBKIT_DISABLE_DMABUF_RENDERER"
OFF, KEPT = {RENDERER: "1"}, {RENDERER: "0"}
LEGEND = ("/off: the engine's DMA-BUF renderer off (WEBKIT_DISABLE_DMABUF_RENDERER=1), as the shell chooses on a "
          "machine without a render node; /kept: =0, the engine's default (the shell before that choice)")
DNS_HOST = "svc.bench.test"  # the host of tramonte-orvalis-bench-dns
DNS_DELAY_S = 0.3

ROWS = [("service page requested", "requested", "{:.0f}", "ms"),
        ("first frame of the service page", "first", "{:.0f}", "ms"),
        ("service page `load`", "load", "{:.0f}", "ms"),
        ("two frames after `load`", "frames", "{:.0f}", "ms"),
        ("CPU time to `load`, 3 processes", "cpu_load", "{:.0f}", "ms")]
ROWS += [(f"CPU time to `load`, {_role}", f"cpu_{_role}_load", "{:.0f}", "ms") for _role in ("ui", "web", "network")]
for _kind, _what in (("pss", "PSS"), ("uss", "USS (private)")):
    for _when, _label in (("load", "at load"), ("later", "load+1 s")):
        for _role in ("ui", "web", "network", "all"):
            ROWS.append((f"{_what} {_role} {_label}", f"{_kind}_{_role}_{_when}", "{:.1f}", "MiB"))
ROWS += [("processes at load", "processes_load", "{:.0f}", ""),
         ("processes load+1 s", "processes", "{:.0f}", "")]


def start_page_file(url, work, host="127.0.0.1"):
    """The shell's own start page with the loopback URL, for the bare program."""
    with open(os.path.join(ROOT, "www", "index.html"), encoding="utf-8") as f:
        text = f.read().replace("@SERVICE_URL@", url).replace("@SERVICE_HOST@", host)
    path = os.path.join(work, f"index-{host}.html")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


def startup_table(build, port, runs, work, summary):
    server = loopback.Loopback(port)
    url = f"http://127.0.0.1:{port}/"
    bare = f"{build}/bench/bare_program"
    shell = [f"{build}/bench/tramonte-orvalis-bench"]
    through_start = [bare, "--file", "index.html=" + start_page_file(url, work), "bare://localhost/index.html"]
    # "bare+start": the bare program through the same start page, so the
    # engine's cost of the extra navigation shows apart from the shell's.
    programs = {"bare": [bare, url], "bare/off": ([bare, url], OFF), "bare+start/off": (through_start, OFF),
                "shell/kept": (shell, KEPT), "shell": shell}
    results = startup.interleaved(programs, server, runs)
    server.close()
    render_node = startup.has_render_node()
    table = stats.Table(f"Start-up, exec → … ({runs} interleaved runs each, loopback service; this machine "
                        f"{'has a' if render_node else 'has no'} render node; {LEGEND})", programs)
    for figure, key, fmt, unit in ROWS:
        table.add(figure, [[r[key] for r in results[name]] for name in programs], fmt, unit)
    for key in ("load", "first", "pss_all_load"):
        summary[key] = [stats.median([r[key] for r in results[name]]) for name in ("bare", "shell/kept", "shell")]
    return table


def dns_table(build, port, runs, work):
    """The service host resolved by a resolver that answers after 300 ms."""
    try:
        with open("/etc/resolv.conf") as f:
            private = f.read().split() == ["nameserver", "127.0.0.1"]
        dns = slow_dns.SlowDns([DNS_HOST], DNS_DELAY_S) if private else None
    except OSError as e:
        dns, private = None, False
        print(f"(name lookup: cannot serve DNS on 127.0.0.1:53: {e})")
    if not dns:
        return "### Name lookup\n\nskipped: needs bench/harness/netns.sh (a private network namespace; root)\n"
    server = loopback.Loopback(port)
    url = f"http://{DNS_HOST}:{port}/"
    bare = f"{build}/bench/bare_program"
    programs = {"bare": [bare, url],
                "bare+start/off": ([bare, "--file", "index.html=" + start_page_file(url, work, DNS_HOST),
                                    "bare://localhost/index.html"], OFF),
                "shell": [f"{build}/bench/tramonte-orvalis-bench-dns"]}
    results = startup.interleaved(programs, server, runs)
    server.close()
    table = stats.Table(f"Start-up with a resolver that answers in {DNS_DELAY_S * 1000:.0f} ms ({runs} interleaved "
                        f"runs each, service http://{DNS_HOST}:{port}/)", programs)
    for figure, key, fmt, unit in ROWS[:8]:
        table.add(figure, [[r[key] for r in results[name]] for name in programs], fmt, unit)
    return table.render() + "\n\n" + prefetch_probe(bare, server_port=port, dns=dns, work=work)


def prefetch_probe(bare, server_port, dns, work):
    """Does the engine's DNS prefetch look anything up? The bare program asks
    for it at start while its start page waits 1.5 s before handing over; the
    first query's time tells."""
    url = f"http://{DNS_HOST}:{server_port}/"
    page = start_page_file(url, work, DNS_HOST)
    with open(page, encoding="utf-8") as f:
        text = f.read()
    late = os.path.join(work, "index-late.html")
    with open(late, "w", encoding="utf-8") as f:
        f.write(text.replace(f'location.replace("{url}")', f'setTimeout(() => location.replace("{url}"), 1500)'))
    server = loopback.Loopback(server_port)
    first = {"without": [], "with webkit_web_context_prefetch_dns": []}
    for _ in range(3):
        for label, extra in (("without", []), ("with webkit_web_context_prefetch_dns", ["--prefetch", DNS_HOST])):
            dns.queries.clear()
            t0 = time.monotonic_ns()
            r = startup.one_run([bare, *extra, "--file", f"index.html={late}", "bare://localhost/index.html"], server)
            if r and dns.queries:
                first[label].append((dns.queries[0][0] - t0) / 1e6)
    server.close()
    lines = ["Engine DNS prefetch (bare program, hand-over delayed 1.5 s): first lookup of the service host at"]
    for label, values in first.items():
        lines.append(f"- {label}: {stats.cell(values, '{:.0f}')} ms after exec")
    return "\n".join(lines)


# (figure, summary key, unit, how the target reads, target test on (bare, shell))
TARGETS = [("exec → service page `load`", "load", "ms", "≤ 1.05× bare", lambda b, s: s <= 1.05 * b),
           ("exec → first frame of the service page", "first", "ms", "≤ 0.6× bare", lambda b, s: s <= 0.6 * b),
           ("PSS of the three processes at `load`", "pss_all_load", "MiB", "≤ bare + 15 MiB",
            lambda b, s: s <= b + 15),
           ("small call, transport A", "small call, A", "ms", "≤ 1.15× bare", lambda b, s: s <= 1.15 * b),
           ("small call, transport B (fetch blocked by CSP)", "small call, B", "ms", "≤ 1.15× bare",
            lambda b, s: s <= 1.15 * b)]
TARGETS += [(f"{label} (path normalize)", label, "ms", "≤ 1.25× bare", lambda b, s: s <= 1.25 * b)
            for label, _, _, _ in bridge.ECHO]
# The bare program's own wait is the engine delivering the flood (and the
# navigation): the shell's share is what is over it.
TARGETS += [(f"a local call after {label} (B)", label, "ms", "≤ bare + 100 ms", lambda b, s: s - b <= 100)
            for label, _, _ in flood.FLOODS[1:]]


def _num(v):
    return f"{v:.0f}" if abs(v) >= 100 else f"{v:.1f}" if abs(v) >= 10 else f"{v:.3f}"


def summary_table(summary):
    """The issue's figures, medians of this run: the shell against bare."""
    lines = ["### The figures against their targets (medians of this run)", "",
             "| figure | unit | bare | shell, DMA-BUF kept | shell | shell/bare | Δ | target | met |",
             "|---|---|---|---|---|---|---|---|---|"]
    for figure, key, unit, target, met in TARGETS:
        if key not in summary:
            continue
        values = summary[key]
        bare, shell = values[0], values[-1]
        kept = _num(values[1]) if len(values) == 3 else ""
        lines.append(f"| {figure} | {unit} | {_num(bare)} | {kept} | {_num(shell)} | {shell / bare:.2f}× | "
                     f"{'+' if shell >= bare else ''}{_num(shell - bare)} | {target} | "
                     f"{'yes' if met(bare, shell) else 'no'} |")
    return "\n".join(lines)


def served(run):
    """run() with the loopback service up (the shell's service, and /flood)."""
    server = loopback.Loopback(PORT[0])
    try:
        return run()
    finally:
        server.close()


PORT = [47851]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/bench")
    parser.add_argument("--port", type=int, default=47851)
    parser.add_argument("--runs", type=int, default=12)
    parser.add_argument("--calls", type=int, default=10000, help="sequential calls per bridge round trip")
    parser.add_argument("--only", default="startup,dns,origin,bridge,flood")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    PORT[0] = args.port
    only = set(args.only.split(","))
    print(f"# bench {time.strftime('%Y-%m-%d %H:%M')}, load {os.getloadavg()[0]:.1f}, {os.cpu_count()} cores\n",
          flush=True)
    summary = {}

    def section(name, run):
        # One section failing (a program that never started under a loaded
        # machine) leaves the others' figures.
        if name not in only:
            return
        try:
            print(run() + "\n", flush=True)
        except Exception as e:  # noqa: BLE001
            print(f"### {name}: failed: {type(e).__name__}: {e}\n", flush=True)

    with tempfile.TemporaryDirectory(prefix="bench-") as work:
        section("startup", lambda: startup_table(build, args.port, args.runs, work, summary).render())
        section("origin", lambda: served(lambda: origin.section(build, ROOT, args.port, max(3, args.runs // 3), work)))
        section("bridge", lambda: served(lambda: bridge.section(build, ROOT, args.port, 2, work, calls=args.calls,
                                                                summary=summary)))
        page = origin.served_error_page(ROOT, f"http://127.0.0.1:{args.port}/", "127.0.0.1", work)
        section("flood", lambda: served(lambda: flood.section(build, ROOT, args.port, 2, page, summary)))
        section("dns", lambda: dns_table(build, args.port, max(5, args.runs // 2), work))
    print(summary_table(summary) + "\n", flush=True)
    print(f"(load at the end: {os.getloadavg()[0]:.1f})")


if __name__ == "__main__":
    main()
