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
from bench.harness import bridge, loopback, origin, slow_dns, startup, stats  # noqa: E402

DNS_HOST = "svc.bench.test"  # the host of tramonte-orvalis-bench-dns
DNS_DELAY_S = 0.3

ROWS = [("service page requested", "requested", "{:.0f}", "ms"),
        ("service page `load`", "load", "{:.0f}", "ms"),
        ("two frames after `load`", "frames", "{:.0f}", "ms"),
        ("CPU time to `load`, 3 processes", "cpu_load", "{:.0f}", "ms")]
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
                "bare+start": [bare, "--file", "index.html=" + start_page_file(url, work, DNS_HOST),
                               "bare://localhost/index.html"],
                "shell": [f"{build}/bench/tramonte-orvalis-bench-dns"]}
    results = startup.interleaved(programs, server, runs)
    server.close()
    table = stats.Table(f"Start-up with a resolver that answers in {DNS_DELAY_S * 1000:.0f} ms ({runs} interleaved "
                        f"runs each, service http://{DNS_HOST}:{port}/)", programs)
    for figure, key, fmt, unit in ROWS[:4]:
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/bench")
    parser.add_argument("--port", type=int, default=47851)
    parser.add_argument("--runs", type=int, default=12)
    parser.add_argument("--calls", type=int, default=10000, help="sequential calls per bridge round trip")
    parser.add_argument("--only", default="startup,dns,origin,bridge")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    only = set(args.only.split(","))
    print(f"# bench {time.strftime('%Y-%m-%d %H:%M')}, load {os.getloadavg()[0]:.1f}, {os.cpu_count()} cores\n",
          flush=True)
    with tempfile.TemporaryDirectory(prefix="bench-") as work:
        if "startup" in only:
            print(startup_table(build, args.port, args.runs, work).render() + "\n", flush=True)
        if "origin" in only:
            server = loopback.Loopback(args.port)
            print(origin.section(build, ROOT, args.port, max(3, args.runs // 3), work) + "\n", flush=True)
            server.close()
        if "bridge" in only:
            server = loopback.Loopback(args.port)
            print(bridge.section(build, ROOT, args.port, 2, work, calls=args.calls) + "\n", flush=True)
            server.close()
        if "dns" in only:
            print(dns_table(build, args.port, args.runs, work) + "\n", flush=True)


if __name__ == "__main__":
    main()
