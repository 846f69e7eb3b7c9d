"""Processes of one run, read from /proc: the process tree under a pid,
each process's role, its PSS (smaps_rollup) and its CPU time."""
import os

CLK_TCK = os.sysconf("SC_CLK_TCK")


def _stat(pid):
    with open(f"/proc/{pid}/stat") as f:
        text = f.read()
    # comm may hold spaces or parentheses: split after the last ')'.
    head, rest = text.rsplit(")", 1)
    comm = head.split("(", 1)[1]
    fields = rest.split()
    return comm, int(fields[1]), int(fields[11]), int(fields[12])  # comm, ppid, utime, stime


def tree(root):
    """Pids of root and every descendant."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            _, ppid, _, _ = _stat(entry)
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(ppid, []).append(int(entry))
    out, todo = [], [root]
    while todo:
        pid = todo.pop()
        out.append(pid)
        todo.extend(children.get(pid, []))
    return out


def role(pid, root):
    if pid == root:
        return "ui"
    try:
        comm = _stat(pid)[0]
    except OSError:
        return "gone"
    if comm.startswith("WebKitWebProc"):
        return "web"
    if comm.startswith("WebKitNetwork"):
        return "network"
    return comm


def memory_kib(pid):
    """(PSS, USS): the proportional share, and the process's private pages
    alone (Private_Clean + Private_Dirty), which other processes sharing the
    same libraries on this machine cannot move."""
    pss = uss = 0
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    pss = int(line.split()[1])
                elif line.startswith(("Private_Clean:", "Private_Dirty:")):
                    uss += int(line.split()[1])
    except OSError:
        pass
    return pss, uss


def cpu_seconds(pid):
    try:
        _, _, utime, stime = _stat(pid)
    except OSError:
        return 0.0
    return (utime + stime) / CLK_TCK


def snapshot(root):
    """{role: {"pss": MiB, "uss": MiB, "cpu": s}} summed per role, and the process count."""
    roles = {}
    pids = tree(root)
    for pid in pids:
        r = role(pid, root)
        slot = roles.setdefault(r, {"pss": 0.0, "uss": 0.0, "cpu": 0.0, "count": 0})
        pss, uss = memory_kib(pid)
        slot["pss"] += pss / 1024
        slot["uss"] += uss / 1024
        slot["cpu"] += cpu_seconds(pid)
        slot["count"] += 1
    return roles, len(pids)
