"""Bridge figures: round trips, bulk and scaling per transport, the shell
(driven over WebDriver on shell://localhost/error.html) against the bare
program's same engine paths, alternating bare and shell rounds."""
import json
import os
import shutil
import subprocess
import tempfile
import urllib.parse

from . import startup, stats, webdriver

MIB10 = 10 * 1048576
BULK = [("page → native, 10 MiB raw (A: request body)", "A", "up"),
        ("native → page, 10 MiB raw (A: response)", "A", "down"),
        ("native → page, 10 MiB raw (page channel, fetched over A)", "A", "channel"),
        ("native → page, 10 MiB JSON (B: JSON.parse form)", "B", "json")]
SCALING = [("page → native JSON, A", "A", "upjson"), ("native → page JSON, A", "A", "json"),
           ("native → page raw, channel", "A", "channel"),
           ("page → native JSON, B", "B", "upjson"), ("native → page JSON, B", "B", "json")]
SIZES = [100, 10240, 1048576]
BLOCK = 20  # calls per timed block (the page clock's step is 1 ms)


def plan(calls, transports):
    return {"calls": calls, "block": BLOCK, "bulkBytes": MIB10, "bulkRepeats": 5,
            "bulk": [b for b in BULK if b[1] in transports], "sizes": SIZES, "scalingRepeats": 20,
            "scaling": [s for s in SCALING if s[1] in transports]}


def _source(pages, *names):
    return "\n".join(open(os.path.join(pages, n), encoding="utf-8").read() for n in names)


def run_bare(build, pages, work, calls):
    html = os.path.join(work, "bench.html")
    with open(html, "w") as f:
        f.write('<!doctype html><html><head><meta charset="utf-8"><script src="bridge_bench.js"></script>'
                '<script src="bare_transports.js"></script><script src="bare_run.js"></script></head>'
                '<body>bench</body></html>')
    files = ["--file", f"bench.html={html}"]
    for name in ("bridge_bench.js", "bare_transports.js", "bare_run.js"):
        files += ["--file", f"{name}={os.path.join(pages, name)}"]
    url = "bare://localhost/bench.html#" + urllib.parse.quote(json.dumps(plan(calls, "AB")))
    home = tempfile.mkdtemp(prefix="bench-home-")
    try:
        out = subprocess.run([f"{build}/bench/bare_program", *files, url], env=startup.fresh_env(home),
                             capture_output=True, text=True, timeout=900).stdout
    finally:
        shutil.rmtree(home, ignore_errors=True)
    result = json.loads(out.strip().splitlines()[-1])
    if "error" in result:
        raise RuntimeError("bare bridge run: " + result["error"])
    return result


ASYNC = """const done = arguments[arguments.length - 1];
(async () => { %s })().then((r) => done(JSON.stringify(r)), (e) => done(JSON.stringify({ error: String(e) })));"""


def run_shell(build, pages, calls):
    home = tempfile.mkdtemp(prefix="bench-home-")
    env = startup.fresh_env(home)
    env["SHELL_WEBVIEW_AUTOMATION"] = "true"
    driver = webdriver.WebDriver(f"{build}/bench/tramonte-orvalis-bench-bridge", env)
    scripts = _source(pages, "bridge_bench.js", "shell_transports.js")
    try:
        driver.navigate("shell://localhost/error.html")
        out = {}
        for transports, prologue in (("A", ""), ("B", "await window.shellForceTransportB();")):
            body = (f"{scripts}\n{prologue}\nreturn await window.bridgeBench({{ {transports}: "
                    f"window.shellTransports() }}, {json.dumps(plan(calls, transports))})")
            result = json.loads(driver.execute_async(ASYNC % body))
            if "error" in result:
                raise RuntimeError(f"shell bridge run ({transports}): " + result["error"])
            for key in ("roundtrip", "bulk", "scaling"):
                out.setdefault(key, {}).update(result[key])
            out["resolution"] = result["resolution"]
        return out
    finally:
        driver.close()
        shutil.rmtree(home, ignore_errors=True)


def section(build, root, rounds, calls=10000):
    pages = os.path.join(root, "bench", "pages")
    runs = {"bare": [], "shell": []}
    with tempfile.TemporaryDirectory(prefix="bench-bridge-") as work:
        for _ in range(rounds):
            runs["bare"].append(run_bare(build, pages, work, calls))
            runs["shell"].append(run_shell(build, pages, calls))
    names = ("bare", "shell")
    resolution = max(r["resolution"] for rs in runs.values() for r in rs)
    rt = stats.Table(f"Bridge round trip, {calls} sequential small calls per transport and round ({rounds} rounds; "
                     f"shell: plugin:app|version from shell://localhost/error.html; clock step {resolution:.3f} ms)",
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
    scale = stats.Table("Scaling: one call carrying a payload of each size, ms per call (20 per round)", names)
    for size in SIZES:
        for label, tr, kind in SCALING:
            key = f"{label} @{size}"
            bare_key = f"native → page JSON, A @{size}" if kind == "channel" else key
            scale.add(f"{label}, {size} B", [[ms for r in runs["bare"] for ms in r["scaling"].get(bare_key, [])],
                                             [ms for r in runs["shell"] for ms in r["scaling"].get(key, [])]],
                      "{:.2f}")
    return "\n\n".join(t.render() for t in (rt, bulk, scale))
