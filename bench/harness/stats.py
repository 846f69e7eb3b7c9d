"""Medians, ranges, percentiles and the printed table."""
import statistics


def median(values):
    return statistics.median(values) if values else float("nan")


def percentile(values, p):
    if not values:
        return float("nan")
    ordered = sorted(values)
    k = max(0, min(len(ordered) - 1, round(p / 100 * (len(ordered) - 1))))
    return ordered[k]


def cell(values, fmt):
    if not values:
        return "–"
    return f"{fmt.format(median(values))} ({fmt.format(min(values))}–{fmt.format(max(values))})"


class Table:
    """One row per figure: for each series its median and min–max range,
    then the last series' median against each earlier series' median (ratio
    and difference). The first series is the bare program."""

    def __init__(self, title, series):
        self.title = title
        self.series = list(series)
        self.rows = []

    def add(self, figure, values, fmt="{:.1f}", unit="ms"):
        """values: one list per series, in series order."""
        self.rows.append((figure, [list(v) for v in values], fmt, unit))

    def render(self):
        last = self.series[-1]
        header = ["figure", "unit"] + [f"{s} median (min–max)" for s in self.series]
        for ref in self.series[:-1]:
            header += [f"{last}/{ref}", f"Δ vs {ref}"]
        lines = [header]
        for figure, values, fmt, unit in self.rows:
            row = [figure, unit] + [cell(v, fmt) for v in values]
            top = median(values[-1])
            for ref in values[:-1]:
                m = median(ref)
                ok = ref and values[-1]
                row.append(f"{top / m:.2f}×" if ok and m else "–")
                row.append(f"{top - m:+.1f}" if ok else "–")
            lines.append(row)
        widths = [max(len(row[i]) for row in lines) for i in range(len(header))]
        out = [f"### {self.title}", ""]
        for i, row in enumerate(lines):
            out.append("| " + " | ".join(c.ljust(widths[j]) for j, c in enumerate(row)) + " |")
            if i == 0:
                out.append("|" + "|".join("-" * (w + 2) for w in widths) + "|")
        return "\n".join(out)
