#!/usr/bin/env python3
"""One table of every benchmark's figures, printed and written to bench/results.md.

Reads the JSON lines the scripted benchmarks append to BENCH_FIGURES and the JSON
files of the Google Benchmark programs; the targets of the latter live in
GOOGLE_BENCHMARK_FIGURES below, next to the names of their runs.

    python3 bench/report.py <figures.jsonl> <google-benchmark.json>... [--out bench/results.md]
"""
import argparse
import datetime
import json
import os
import platform
import subprocess
import sys

# run name -> (benchmark, figure, target in the run's unit or None, run name of its comparison, ratio target)
GOOGLE_BENCHMARK_FIGURES = {
    "initialize_current_file": ("database layer", "initialize_database on a current file", 200, None, None),
    "connect_and_indexed_read": ("database layer", "connect_db and one indexed day read", None, None, None),
    "save_timetable_covered": ("timetable store", "save_timetable, 20 rows, covered day-route", None,
                               "bare_save_transaction", 1.5),
    "get_sailings_reservation_file": ("timetable store", "get_sailings of a booked day-route", None,
                                      "bare_indexed_select", 3.0),
    "BM_ImportLegacyYear": ("explorer", "import of a year's timetable file", 60, None, None),
    "BM_QuerySailingsWithText": ("explorer", "query_sailings with a search text", 300, None, None),
    "BM_DailyRouteSummariesYear": ("explorer", "daily_route_summaries over a year", 300, None, None),
    "BM_VoyageNumberSummaries": ("explorer", "voyage_number_summaries over a year", 300, None, None),
    "BM_VoyageNumberAudit": ("explorer", "voyage_number_audit over a year", 300, None, None),
}
UNITS = {"ns": "ns", "us": "µs", "ms": "ms", "s": "s"}


def google_figures(paths):
    medians = {}
    for path in paths:
        with open(path, encoding="utf-8") as source:
            for run in json.load(source).get("benchmarks", []):
                # Repeated runs report aggregates; a single run reports itself.
                if run.get("run_type") == "aggregate" and run.get("aggregate_name") != "median":
                    continue
                medians[run["run_name"]] = (run["real_time"], UNITS.get(run["time_unit"], run["time_unit"]))
    figures = []
    for name, (source, figure, target, comparison, ratio_target) in GOOGLE_BENCHMARK_FIGURES.items():
        if name not in medians:
            continue
        value, unit = medians[name]
        row = {"source": source, "figure": f"{figure} (`{name}`), median", "value": value, "unit": unit}
        if target is not None:
            row.update(target=target, goal="max")
        if comparison and comparison in medians:
            row.update(comparison=f"`{comparison}` {medians[comparison][0]:,.0f} {medians[comparison][1]}",
                       ratio=value / medians[comparison][0], ratio_target=ratio_target, goal="max")
        figures.append(row)
    return figures


def scripted_figures(path):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as source:
        return [json.loads(line) for line in source if line.strip()]


def number(value):
    if isinstance(value, float) and value != int(value):
        return f"{value:,.2f}" if abs(value) < 100 else f"{value:,.0f}"
    return f"{int(value):,}"


def verdict(row):
    """PASS/MISS for a figure with a target, on the value or, where set, on the ratio."""
    checks = []
    goal = row.get("goal", "max")
    if "target" in row:
        checks.append(row["value"] <= row["target"] if goal == "max" else row["value"] >= row["target"])
    if row.get("ratio_target") is not None:
        checks.append(row["ratio"] <= row["ratio_target"] if goal == "max" else row["ratio"] >= row["ratio_target"])
    if not checks:
        return "—"
    return "PASS" if all(checks) else "MISS"


def table(rows):
    header = ["benchmark", "figure", "value", "target", "comparison", "ratio", "verdict"]
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    for row in rows:
        sign = "≥" if row.get("goal") == "min" else "≤"
        target = f"{sign} {number(row['target'])} {row['unit']}" if "target" in row else ""
        ratio = ""
        if row.get("ratio") is not None:
            ratio = f"{row['ratio']:.2f}×"
            if row.get("ratio_target") is not None:
                ratio += f" (target {sign} {row['ratio_target']:g}×)"
        lines.append("| " + " | ".join([row["source"], row["figure"], f"{number(row['value'])} {row['unit']}", target,
                                        row.get("comparison", ""), ratio, verdict(row)]) + " |")
    return "\n".join(lines)


def first_line(command):
    try:
        done = subprocess.run(command, capture_output=True, text=True, timeout=20, check=False)
        return (done.stdout or done.stderr).strip().splitlines()[0]
    except (OSError, IndexError, subprocess.TimeoutExpired):
        return "not found"


def machine():
    cpu = "unknown"
    with open("/proc/cpuinfo", encoding="utf-8") as info:
        for line in info:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo", encoding="utf-8") as info:
        memory_kb = int(info.readline().split()[1])
    with open("/etc/debian_version", encoding="utf-8") as version:
        debian = version.read().strip()
    return [
        f"- date: {datetime.datetime.now().astimezone().isoformat(timespec='seconds')}",
        f"- CPU: {os.cpu_count()} cores, {cpu}",
        f"- memory: {memory_kb / 1024 / 1024:.1f} GiB",
        f"- system: Debian {debian}, kernel {platform.release()}",
        f"- compiler: {first_line(['g++', '--version'])}",
        f"- browser: {first_line(['chromium', '--version'])}",
        f"- load average at the end: {os.getloadavg()[0]:.2f} (other work on the machine moves absolute figures)",
    ]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("figures")
    parser.add_argument("google", nargs="*")
    parser.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "results.md"))
    arguments = parser.parse_args()
    rows = scripted_figures(arguments.figures) + google_figures(arguments.google)
    if not rows:
        print("no figures found", file=sys.stderr)
        return 1
    text = table(rows)
    print(text)
    with open(arguments.out, "w", encoding="utf-8") as out:
        out.write("# Benchmark results\n\nWritten by `make bench` (bench/all.sh); each benchmark's own section "
                  "in bench/README.md says what it measures and how.\n\n## Machine\n\n")
        out.write("\n".join(machine()) + "\n\n## Figures\n\n" + text + "\n")
    print(f"\nwritten: {arguments.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
