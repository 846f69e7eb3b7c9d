"""Bridge figures: round trips, bulk and scaling per transport, the shell
(driven over WebDriver on shell://localhost/error.html) against the bare
program's same engine paths, alternating bare and shell rounds."""
import json
import os
import shutil
import tempfile

from . import origin, startup, stats, webdriver

MIB10 = 10 * 1048576
BULK = [("page → native, 10 MiB raw (A: request body)", "A", "up"),
        ("native → page, 10 MiB raw (A: response)", "A", "down"),
        ("native → page, 10 MiB raw (page channel, fetched over A)", "A", "channel"),
        ("native → page, 10 MiB JSON (B: JSON.parse form)", "B", "json")]
SCALING = [("page → native JSON, A", "A", "upjson"), ("native → page JSON, A", "A", "json"),
           ("native → page raw, channel", "A", "channel"),
           ("page → native JSON, B", "B", "upjson"), ("native → page JSON, B", "B", "json")]
SIZES = [100, 10240, 1048576]
# The path module's normalize against the bare program's echo of the same JSON.
# (label, transport, bytes, calls per timed block: the page clock steps in ms)
ECHO = [("10 KB echo, A", "A", 10240, 20), ("10 KB echo, B", "B", 10240, 20),
        ("1 MB echo, A", "A", 1048576, 5), ("1 MB echo, B", "B", 1048576, 5)]
BLOCK = 20  # calls per timed block (the page clock's step is 1 ms)


def plan(calls, transports):
    return {"calls": calls, "block": BLOCK, "bulkBytes": MIB10, "bulkRepeats": 5,
            "bulk": [b for b in BULK if b[1] in transports], "sizes": SIZES, "scalingRepeats": 10,
            "scalingBlock": 10,
            "scaling": [s for s in SCALING if s[1] in transports],
            "echo": [e for e in ECHO if e[1] in transports], "echoRepeats": 10}


def _source(pages, *names):
    return "\n".join(open(os.path.join(pages, n), encoding="utf-8").read() for n in names)


ASYNC = """const done = arguments[arguments.length - 1];
(async () => { %s })().then((r) => done(JSON.stringify(r)), (e) => done(JSON.stringify({ error: String(e) })));"""


def _driven(build, binary, args, phases):
    """Runs each (transports, prologue, transports expression) phase in one
    page of the program under WebDriver; returns the merged results."""
    home = tempfile.mkdtemp(prefix="bench-home-")
    env = startup.driven_env(home)
    driver = webdriver.WebDriver(binary, env, args)
    try:
        out = {}
        for url, scripts, transports, prologue, expression, calls in phases:
            driver.navigate(url)
            body = (f"{scripts}\n{prologue}\nreturn await window.bridgeBench({expression}, "
                    f"{json.dumps(plan(calls, transports))})")
            result = json.loads(driver.execute_async(ASYNC % body))
            if "error" in result:
                raise RuntimeError(f"{os.path.basename(binary)} ({transports}): " + result["error"])
            for key in ("roundtrip", "bulk", "scaling", "echo"):
                out.setdefault(key, {}).update(result[key])
            out["resolution"] = result["resolution"]
        return out
    finally:
        driver.close()
        shutil.rmtree(home, ignore_errors=True)


def run_bare(build, pages, calls, error_page):
    # The same document as the shell's: the offline page's bytes.
    scripts = _source(pages, "bridge_bench.js", "bare_transports.js")
    return _driven(build, f"{build}/bench/bare_program", ["--automation", "--file", f"error.html={error_page}"],
                   [("bare://localhost/error.html", scripts, "AB", "", "window.bareTransports()", calls)])


def run_shell(build, pages, calls):
    scripts = _source(pages, "bridge_bench.js", "shell_transports.js")
    url = "shell://localhost/error.html"
    # Transport B after A, in a fresh document whose policy forbids ipc:.
    return _driven(build, f"{build}/bench/tramonte-orvalis-bench-bridge", [],
                   [(url, scripts, "A", "", "{ A: window.shellTransports() }", calls),
                    (url, scripts, "B", "await window.shellForceTransportB();", "{ B: window.shellTransports() }",
                     calls)])


def section(build, root, port, rounds, work, calls=10000, summary=None):
    summary = {} if summary is None else summary
    pages = os.path.join(root, "bench", "pages")
    error_page = origin.served_error_page(root, f"http://127.0.0.1:{port}/", "127.0.0.1", work)
    runs = {"bare": [], "shell": []}
    for _ in range(rounds):
        runs["bare"].append(run_bare(build, pages, calls, error_page))
        runs["shell"].append(run_shell(build, pages, calls))
    names = ("bare", "shell")
    resolution = max(r["resolution"] for rs in runs.values() for r in rs)
    rt = stats.Table(f"Bridge round trip, {calls} sequential small calls per transport and round ({rounds} rounds, "
                     f"both programs under WebDriver; shell: plugin:app|version from shell://localhost/error.html; "
                     f"page clock step {resolution:.3f} ms)",
                     names)
    for tr in ("A", "B"):
        per_call = {n: [t for r in runs[n] for t in r["roundtrip"][tr]["times"]] for n in names}
        rt.add(f"{tr}: median per call ({BLOCK}-call blocks)", [[stats.median(per_call[n])] for n in names],
               "{:.3f}")
        rt.add(f"{tr}: p99 per call ({BLOCK}-call blocks)", [[stats.percentile(per_call[n], 99)] for n in names],
               "{:.3f}")
        rt.add(f"{tr}: calls per second", [[r["roundtrip"][tr]["calls"] / r["roundtrip"][tr]["total"] * 1000
                                            for r in runs[n]] for n in names], "{:.0f}", "1/s")
    bulk = stats.Table("Bulk, MiB/s (5 transfers per round; higher is better)", names)
    for label, tr, kind in BULK:
        # The bare program has no channels: its limit for that path is its plain A response.
        bare_label = BULK[1][0] if kind == "channel" else label
        series = [[10 / (ms / 1000) for r in runs["bare"] for ms in r["bulk"].get(bare_label, [])],
                  [10 / (ms / 1000) for r in runs["shell"] for ms in r["bulk"].get(label, [])]]
        bulk.add(label + (" [bare: A response]" if kind == "channel" else ""), series, "{:.0f}", "MiB/s")
    scale = stats.Table("Scaling: one call carrying a payload of each size, ms per call (10 blocks of 10 calls per "
                        "round)", names)
    for size in SIZES:
        for label, tr, kind in SCALING:
            key = f"{label} @{size}"
            bare_key = f"native → page JSON, A @{size}" if kind == "channel" else key
            scale.add(f"{label}, {size} B", [[ms for r in runs["bare"] for ms in r["scaling"].get(bare_key, [])],
                                             [ms for r in runs["shell"] for ms in r["scaling"].get(key, [])]],
                      "{:.2f}")
    echo = stats.Table("Echo: the path module's normalize of a path of each size (shell) against the bare program "
                       "answering the same JSON (ms per call, 10 blocks of 20 (10 KB) or 5 (1 MB) calls per "
                       "round)", names)
    for label, _, _, _ in ECHO:
        series = [[ms for r in runs[n] for ms in r["echo"].get(label, [])] for n in names]
        echo.add(label, series, "{:.2f}")
        summary[label] = [stats.median(v) for v in series]
    for tr in ("A", "B"):
        summary[f"small call, {tr}"] = [stats.median([r["roundtrip"][tr]["total"] / r["roundtrip"][tr]["calls"]
                                                      for r in runs[n]]) for n in names]
    own = ["The shell's own work per call, in process (bench_bridge, Google Benchmark, 7 repetitions):", "",
           "| benchmark | median | cv |", "|---|---|---|"]
    for name, ns, cv in origin.micro(build, "bench_bridge"):
        own.append(f"| {name} | {ns / 1000:.2f} µs | {cv:.1f} % |")
    return "\n\n".join([rt.render(), echo.render(), "\n".join(own), bulk.render(), scale.render()])
