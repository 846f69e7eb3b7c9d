"""The internal origin: the in-process cost per request (Google Benchmark),
and the page-load time of shell://localhost/error.html against the bare
program serving the same bytes uncompressed from memory."""
import json
import os
import shutil
import subprocess
import tempfile

from . import startup, stats, webdriver

NAV_SCRIPT = "return JSON.stringify(performance.getEntriesByType('navigation')[0])"


def micro(build, binary="bench_internal_origin"):
    """[(name, median ns, cv)] from a Google Benchmark binary."""
    out = subprocess.run([f"{build}/bench/{binary}", "--benchmark_format=json",
                          "--benchmark_repetitions=7", "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True).stdout
    rows = {}
    for b in json.loads(out)["benchmarks"]:
        name, kind = b["run_name"], b.get("aggregate_name")
        if kind in ("median", "cv"):
            ns = b["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6}[b.get("time_unit", "ns")]
            rows.setdefault(name, {})[kind] = ns if kind == "median" else b["real_time"] * 100
    return [(name, v["median"], v.get("cv", 0.0)) for name, v in rows.items()]


def served_error_page(root, url, host, work):
    with open(os.path.join(root, "www", "error.html"), encoding="utf-8") as f:
        text = f.read().replace("@SERVICE_URL@", url).replace("@SERVICE_HOST@", host)
    path = os.path.join(work, "error.html")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


def _figures(entry):
    e = json.loads(entry)
    return {"duration": e["duration"], "response": e["responseEnd"] - e["fetchStart"]}


def page_loads(build, root, port, rounds, per_round, work):
    """{"bare": [...], "shell": [...]} navigation figures. Both programs are
    driven over WebDriver alike, in alternating rounds."""
    url = f"http://127.0.0.1:{port}/"
    page = served_error_page(root, url, "127.0.0.1", work)
    home = tempfile.mkdtemp(prefix="bench-home-")
    env = startup.driven_env(home)
    targets = {"bare": "bare://localhost/error.html", "shell": "shell://localhost/error.html"}
    drivers = {}
    results = {"bare": [], "shell": []}
    try:
        drivers["bare"] = webdriver.WebDriver(f"{build}/bench/bare_program", env,
                                              ["--automation", "--file", f"error.html={page}"])
        drivers["shell"] = webdriver.WebDriver(f"{build}/bench/tramonte-orvalis-bench", env)
        for name, driver in drivers.items():
            driver.navigate(targets[name])  # warm: the first load of the page
        for _ in range(rounds):
            for name, driver in drivers.items():
                for _ in range(per_round):
                    driver.navigate(targets[name])
                    results[name].append(_figures(driver.execute(NAV_SCRIPT)))
    finally:
        for driver in drivers.values():
            driver.close()
        shutil.rmtree(home, ignore_errors=True)
    return results


def section(build, root, port, rounds, work):
    lines = ["### Internal origin", "", "In-process, per request (Google Benchmark, 7 repetitions):", "",
             "| benchmark | median | cv |", "|---|---|---|"]
    for name, ns, cv in micro(build):
        lines.append(f"| {name} | {ns / 1000:.2f} µs | {cv:.1f} % |")
    loads = page_loads(build, root, port, rounds, 10, work)
    table = stats.Table(f"Page load of error.html: shell://localhost (Brotli, per request) against the bare "
                        f"program's bytes from memory ({len(loads['shell'])} navigations each over WebDriver, in "
                        f"alternating rounds)",
                        ["bare", "shell"])
    table.add("navigation start → load end", [[r["duration"] for r in loads[n]] for n in ("bare", "shell")],
              "{:.1f}")
    table.add("fetch start → response end", [[r["response"] for r in loads[n]] for n in ("bare", "shell")],
              "{:.2f}")
    return "\n".join(lines) + "\n\n" + table.render()
