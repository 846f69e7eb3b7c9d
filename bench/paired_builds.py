#!/usr/bin/env python3
"""Two builds of the shell's bridge program against each other (before and
after a change), in alternating rounds on the same document: small calls,
path-normalize echoes of 10 KB and 1 MB per transport, and a local call
made right after the page posted a flood of wrong-key script messages.
Run under a display and a bus, as run.sh runs run.py:

  dbus-run-session -- xvfb-run -a python3 bench/paired_builds.py OLD_BUILD NEW_BUILD
"""
import argparse
import json
import os
import shutil
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, ROOT)
from bench.harness import loopback, startup, stats, webdriver  # noqa: E402

PAGE = r"""
const done = arguments[arguments.length - 1];
const plan = arguments[0];
(async () => {
  const invoke = window.__SHELL_INTERNALS__.invoke
  const now = () => performance.now()
  const out = {}
  const block = async (name, n, fn) => {
    for (let i = 0; i < Math.min(n, 20); i++) await fn()  // warm-up
    const t0 = now()
    for (let i = 0; i < n; i++) await fn()
    out[name] = (now() - t0) / n
  }
  const path = (n) => { let p = ''; while (p.length < n) p += '/srv/datos/../informes/./pagos-ñandú'; return p.slice(0, n) }
  const p10k = path(10240), p1m = path(1048576)
  const check = (v) => { if (typeof v !== 'string' || v.length < 1000) throw new Error('short echo') }
  await block('small', plan.small, () => invoke('plugin:app|version'))
  await block('normalize 10 KB', plan.echo10k, async () => check(await invoke('plugin:path|normalize', { path: p10k })))
  await block('normalize 1 MB', plan.echo1m, async () => check(await invoke('plugin:path|normalize', { path: p1m })))
  if (plan.flood) {
    // Wrong-key messages as a hostile page posts them, then one local call.
    const post = window.ipc.postMessage
    for (const [name, count, size] of plan.flood) {
      const payload = { path: 'x'.repeat(size) }
      const t0 = now()
      for (let i = 0; i < count; i++)
        post(JSON.stringify({ cmd: 'plugin:path|normalize', callback: 1, error: 2, payload, __SHELL_INVOKE_KEY__: 'k' + i }))
      const posted = now()
      await invoke('plugin:app|version')
      out[name + ': posting'] = posted - t0
      out[name + ': call answered after the last post'] = now() - posted
    }
  }
  return out
})().then((r) => done(JSON.stringify(r)), (e) => done(JSON.stringify({ error: String(e) })));
"""

FORCE_B = r"""const done = arguments[0];
const meta = document.createElement('meta');
meta.httpEquiv = 'Content-Security-Policy'; meta.content = "connect-src 'none'";
document.head.appendChild(meta);
window.__SHELL_INTERNALS__.invoke('plugin:app|version').then(() => done(true), (e) => done(String(e)));"""


def one_round(build, plan):
    home = tempfile.mkdtemp(prefix="bench-home-")
    env = startup.fresh_env(home)
    env["SHELL_WEBVIEW_AUTOMATION"] = "true"
    driver = webdriver.WebDriver(f"{build}/bench/tramonte-orvalis-bench-bridge", env, [])
    try:
        results = {}
        for transport in ("A", "B"):
            driver.navigate("shell://localhost/error.html")
            if transport == "B":
                driver.execute_async(FORCE_B)
            got = json.loads(driver.execute_async(PAGE, dict(plan, flood=plan["flood"] if transport == "B" else None)))
            if "error" in got:
                raise RuntimeError(got["error"])
            results.update({f"{transport}: {k}": v for k, v in got.items()})
        return results
    finally:
        driver.close()
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--port", type=int, default=47851)
    parser.add_argument("--flood", default="100000x100,5x104857600", help="COUNTxBYTES,... wrong-key messages (B)")
    parser.add_argument("--small", type=int, default=2000, help="small calls per transport and round")
    parser.add_argument("--echo10k", type=int, default=200)
    parser.add_argument("--echo1m", type=int, default=20)
    args = parser.parse_args()
    flood = [[f"flood {c} × {int(b) // 1048576} MiB" if int(b) >= 1048576 else f"flood {c} × {b} B", int(c), int(b)]
             for c, b in (item.split("x") for item in args.flood.split(",") if item)]
    plan = {"small": args.small, "echo10k": args.echo10k, "echo1m": args.echo1m, "flood": flood}
    server = loopback.Loopback(args.port)
    names = ("before", "after")
    builds = dict(zip(names, (os.path.abspath(args.before), os.path.abspath(args.after))))
    runs = {n: [] for n in names}
    print(f"# paired builds {time.strftime('%Y-%m-%d %H:%M')}, load {os.getloadavg()[0]:.1f}, "
          f"{os.cpu_count()} cores", flush=True)
    for _ in range(args.rounds):
        for name in names:
            runs[name].append(one_round(builds[name], plan))
    server.close()
    table = stats.Table(f"Before/after, ms per call ({args.rounds} alternating rounds)", names)
    for key in runs["before"][0]:
        table.add(key, [[r[key] for r in runs[n]] for n in names], "{:.3f}", "ms")
    print(table.render())
    print(f"# load at the end {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
