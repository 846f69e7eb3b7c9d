"""Floods: a remote page (the loopback's /flood) posts wrong-key script
messages (transport B) and then goes to a local page, whose first call is
timed. The figure is the time from the flood's last post to that call's
answer, both read from the page's clock; with no flood it is the navigation
and the call alone. Bare and shell alternate, a fresh program each round."""
import os
import shutil
import tempfile

from . import startup, stats, webdriver

MIB = 1048576
FLOODS = [("no flood (navigation and call alone)", 0, 0),
          ("100,000 wrong-key messages", 100000, 0),
          ("5 × 100 MB wrong-key messages", 5, 100 * MIB)]

# arguments: count, payload bytes, whether the page talks to the bare program.
FLOOD = """const [count, size, bare] = arguments;
const post = bare ? (m) => window.webkit.messageHandlers.ipc.postMessage(m) : (m) => window.ipc.postMessage(m);
let message = JSON.stringify({cmd: 'plugin:app|version', callback: 1, error: 2, payload: size ? {d: 'x'.repeat(size)} : {},
                              options: {}, __SHELL_INVOKE_KEY__: 'not-the-key'});
for (let i = 0; i < count; i++) post(message);
message = null;
return Date.now();"""

CALL = """const done = arguments[arguments.length - 1];
const t0 = Date.now();
(%s).then(() => done([t0, Date.now()]), (e) => done(String(e)));"""


def _one(binary, args, remote, local, call, bare):
    home = tempfile.mkdtemp(prefix="bench-home-")
    env = startup.driven_env(home)
    driver = webdriver.WebDriver(binary, env, args)
    out = {}
    try:
        for label, count, size in FLOODS:
            driver.navigate(remote)
            posted = driver.execute(FLOOD, count, size, bare)
            driver.navigate(local)
            answer = driver.execute_async(CALL % call)
            if not isinstance(answer, list):
                raise RuntimeError(f"{os.path.basename(binary)}: the local call failed: {answer}")
            out[label] = (answer[1] - posted, answer[1] - answer[0])
    finally:
        driver.close()
        shutil.rmtree(home, ignore_errors=True)
    return out


def section(build, root, port, rounds, error_page, summary):
    remote = f"http://127.0.0.1:{port}/flood"
    with open(os.path.join(root, "bench", "pages", "bare_transports.js"), encoding="utf-8") as f:
        bare_js = f.read()
    bare_call = "(() => {" + bare_js + "\nreturn window.bareTransports().A.small() })()"
    runs = {"bare": [], "shell": []}
    for _ in range(rounds):
        runs["bare"].append(_one(f"{build}/bench/bare_program", ["--automation", "--file", f"error.html={error_page}"],
                                 remote, "bare://localhost/error.html", bare_call, True))
        runs["shell"].append(_one(f"{build}/bench/tramonte-orvalis-bench-bridge", [], remote,
                                  "shell://localhost/error.html",
                                  "window.__SHELL_INTERNALS__.invoke('plugin:app|version')", False))
    names = ("bare", "shell")
    table = stats.Table(f"Floods over transport B from a remote page, then a call from a local page ({rounds} "
                        f"rounds; ms from the flood's last post to the call's answer, page clock)", names)
    for label, _, _ in FLOODS:
        table.add(label, [[r[label][0] for r in runs[n]] for n in names], "{:.0f}")
        table.add(f"{label}: the call itself", [[r[label][1] for r in runs[n]] for n in names], "{:.0f}")
    for label, _, _ in FLOODS[1:]:
        summary[label] = [stats.median([r[label][0] for r in runs[n]]) for n in names]
    return table.render()
