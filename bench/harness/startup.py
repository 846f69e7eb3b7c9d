"""Start-up: exec -> service page requested, first frame, loaded, two frames after load;
CPU time and PSS of the UI, web and network processes at load and one
second later. Programs are started alternately, A B A B."""
import os
import shutil
import signal
import subprocess
import tempfile
import time

from . import procs


def fresh_env(home):
    env = dict(os.environ)
    # The renderer switch is the machine's (or a column's) choice, not the caller's.
    for name in ("SHELL_WEBVIEW_AUTOMATION", "WAYLAND_DISPLAY", "WEBKIT_INSPECTOR_SERVER",
                 "WEBKIT_DISABLE_DMABUF_RENDERER"):
        env.pop(name, None)
    # No accessibility bridge: the bus it needs is not reachable inside the
    # private network namespace, and both programs would pay it alike.
    env.update(NO_AT_BRIDGE="1", HOME=home, XDG_DATA_HOME=f"{home}/data", XDG_CONFIG_HOME=f"{home}/config",
               XDG_CACHE_HOME=f"{home}/cache")
    return env


def has_render_node(devices="/dev/dri"):
    try:
        return any(n.startswith("renderD") for n in os.listdir(devices))
    except OSError:
        return False


def driven_env(home):
    """For a program under WebDriver: the shell keeps the DMA-BUF renderer
    when automation is allowed (the engine's screenshots need it), so both
    programs are given the renderer the shell runs with on this machine."""
    env = fresh_env(home)
    env["SHELL_WEBVIEW_AUTOMATION"] = "true"
    if not has_render_node():
        env["WEBKIT_DISABLE_DMABUF_RENDERER"] = "1"
    return env


def stop(proc):
    try:
        os.killpg(proc.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        proc.wait(5)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()


def one_run(argv, server, timeout=30.0, extra_env=None):
    """One start of argv; returns a dict of figures or None on timeout."""
    home = tempfile.mkdtemp(prefix="bench-home-")
    env = fresh_env(home)
    env.update(extra_env or {})
    server.reset()
    at_load = {}
    state = {"proc": None}

    def on_mark(name, now):
        if name == "load" and state["proc"]:
            at_load["snap"] = procs.snapshot(state["proc"].pid)

    server.on_mark = on_mark
    t0 = time.monotonic_ns()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    state["proc"] = proc
    deadline = time.monotonic() + timeout
    try:
        frames = server.wait_for("frames", deadline)
        load = server.wait_for("load", deadline)  # separate requests: any may arrive first
        first = server.wait_for("first", deadline)
        if frames is None or load is None or first is None or "snap" not in at_load:
            return None
        time.sleep(max(0.0, (load + 1_000_000_000 - time.monotonic_ns()) / 1e9))
        later, count = procs.snapshot(proc.pid)
    finally:
        server.on_mark = None
        stop(proc)
        shutil.rmtree(home, ignore_errors=True)
    ms = lambda t: (t - t0) / 1e6
    snap, count_at_load = at_load["snap"]
    out = {"requested": ms(server.marks["requested"]), "first": ms(first), "load": ms(load), "frames": ms(frames),
           "cpu_load": sum(v["cpu"] for v in snap.values()) * 1000, "processes": count, "processes_load": count_at_load,
           "roles": sorted(later)}
    for role in ("ui", "web", "network"):
        out[f"cpu_{role}_load"] = snap.get(role, {}).get("cpu", 0.0) * 1000
    for when, s in (("load", snap), ("later", later)):
        for kind in ("pss", "uss"):
            for role in ("ui", "web", "network"):
                out[f"{kind}_{role}_{when}"] = s.get(role, {}).get(kind, 0.0)
            out[f"{kind}_all_{when}"] = sum(v[kind] for v in s.values())
    return out


def interleaved(programs, server, runs, warmup=1):
    """programs: {name: argv or (argv, extra environment)}. Returns
    {name: [figures...]}, run A B A B."""
    results = {name: [] for name in programs}
    for i in range(warmup + runs):
        for name, program in programs.items():
            argv, extra = program if isinstance(program, tuple) else (program, None)
            r = one_run(argv, server, extra_env=extra)
            if r is None:
                print(f"  {name}: run {i} timed out", flush=True)
                continue
            if i >= warmup:
                results[name].append(r)
    return results
