#!/usr/bin/python3
"""Reads the Google Benchmark JSON results of scripts/bench and prints the performance table.

Usage: bench_table.py RESULTS_DIR   (holding command_bench.json, process_bench.json,
                                      editor_bench.json, search_bench.json)

Every figure is a median the benchmark computed itself and reported as a counter. "ratio" is how
many times the floor's cost ours is: time over time, or the floor's throughput over ours.
"""

import json
import pathlib
import sys

DASH = "—"


def load(directory):
    runs = {}
    context = None
    for path in sorted(pathlib.Path(directory).glob("*.json")):
        data = json.loads(path.read_text())
        context = context or data.get("context")
        for run in data.get("benchmarks", []):
            runs[run["name"]] = run
    return runs, context or {}


def find(runs, prefix):
    """The run whose name starts with `prefix` followed by "/" (or is exactly it)."""
    for name, run in runs.items():
        if name == prefix or name.startswith(prefix + "/"):
            return run
    return None


def counter(run, key):
    if run is None or run.get("error_occurred") or key not in run:
        return None
    return float(run[key])


def ms(value):
    if value is None:
        return None
    return f"{value:.0f} ms" if value >= 100 else f"{value:.1f} ms"


def mbps(value):
    return None if value is None else f"{value:,.0f} MB/s"


def mb(value):
    return None if value is None else f"{value:.1f} MB"


def times(value):
    return None if value is None else f"{value:.2f}×"


class Table:
    def __init__(self):
        self.rows = []

    def add(self, figure, ours, floor, ratio, target, held):
        missing = ours is None
        self.rows.append(
            [
                figure,
                "not measured" if missing else ours,
                floor or DASH,
                ratio or DASH,
                target or DASH,
                DASH if held is None or missing else ("yes" if held else "NO"),
            ]
        )

    def render(self):
        header = ["figure", "ours", "floor", "ratio", "target", "held?"]
        widths = [max(len(str(row[i])) for row in self.rows + [header]) for i in range(6)]

        def line(cells):
            return "| " + " | ".join(str(c).ljust(w) for c, w in zip(cells, widths)) + " |"

        out = [line(header), "|" + "|".join("-" * (w + 2) for w in widths) + "|"]
        out += [line(row) for row in self.rows]
        return "\n".join(out)


def ratio_of(ours, floor):
    return None if ours is None or floor is None or floor == 0 else ours / floor


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    runs, context = load(sys.argv[1])
    table = Table()

    def timed(figure, prefix, target=None, limit=None):
        run = find(runs, prefix)
        ours, floor = counter(run, "ms"), counter(run, "floor_ms")
        ratio = ratio_of(ours, floor)
        held = None if limit is None or ratio is None else ratio <= limit
        table.add(figure, ms(ours), ms(floor), times(ratio), target, held)
        return ours

    def throughput(figure, prefix, target=None, minimum=None):
        run = find(runs, prefix)
        ours, floor = counter(run, "MBps"), counter(run, "floor_MBps")
        ratio = ratio_of(floor, ours)
        held = None if minimum is None or ours is None else ours >= minimum
        table.add(figure, mbps(ours), mbps(floor), times(ratio), target, held)

    # Saving: write_data_json through the bridge against replacing the same two files plainly.
    save5 = timed(
        "save round trip, 5 MB store (write_data_json)",
        "BM_SaveRoundTrip/store_MB:5",
        "≤ 1.5× floor",
        1.5,
    )
    save20 = timed("save round trip, 20 MB store", "BM_SaveRoundTrip/store_MB:20")
    growth = ratio_of(save20, save5)
    table.add(
        "growth: 20 MB save over 5 MB save",
        ms(save20),
        ms(save5) and f"{ms(save5)} (5 MB)",
        times(growth),
        "≤ 4.5×",
        None if growth is None else growth <= 4.5,
    )

    typing = find(runs, "BM_TypingBurst")
    backlog = counter(typing, "deepest_backlog")
    gap = counter(typing, "longest_answer_gap_ms")
    table.add(
        "typing, 200 saves at 20/s: deepest writer backlog",
        None if backlog is None else f"{backlog:.0f} pending",
        None,
        None,
        "≤ 2 pending",
        None if backlog is None else backlog <= 2,
    )
    saves = counter(typing, "saves_logged")
    keystrokes = counter(typing, "keystrokes")
    table.add(
        "typing: saves that ran (log lines)",
        None if saves is None else f"{saves:.0f} of {keystrokes:.0f} keystrokes",
        None,
        None,
        None,
        None,
    )
    last = counter(typing, "last_text_ms")
    last_floor = counter(typing, "floor_ms")
    table.add(
        "typing: longest wait between two answers",
        ms(gap),
        ms(last_floor),
        times(ratio_of(gap, last_floor)),
        None,
        None,
    )
    table.add(
        "typing: last keystroke to last text in hosts",
        ms(last),
        ms(last_floor),
        times(ratio_of(last, last_floor)),
        "≤ 300 ms",
        None if last is None else last <= 300,
    )

    throughput(
        "compose_hosts_text, 500,000 lines",
        "BM_ComposeHostsText",
        "≥ 250 MB/s",
        250,
    )
    throughput("  joining alone (compose_hosts_text_from)", "BM_ComposeHostsTextFromList")
    throughput(
        "remove_duplicate_lines, 500,000 lines",
        "BM_RemoveDuplicateLines",
        "≥ 250 MB/s",
        250,
    )

    check_run = find(runs, "BM_CheckEntries")
    check, check_floor = counter(check_run, "ms"), counter(check_run, "floor_ms")
    table.add(
        "check_entries, 500,000 lines (the check alone)",
        ms(check),
        ms(check_floor),
        times(ratio_of(check, check_floor)),
        "≤ 100 ms",
        None if check is None else check <= 100,
    )
    timed("  check_entries command, 5 MB store (vs loading it)", "BM_CheckEntriesCommand")
    timed("get_data_json, 5 MB store", "BM_GetDataJson")
    timed(
        "refresh_remote, 5 MB list from loopback (vs curl into a file)",
        "BM_RefreshRemote",
        "≤ 2× floor",
        2.0,
    )
    for index, label in enumerate(["text", "json", "yaml"]):
        timed(f"export_config_data {label}, 5 MB store", f"BM_ExportConfigData/type:{index}")

    timed(
        "zunctl call write_data_json - (vs in process)",
        "BM_ZunctlWriteDataJson",
        "≤ 1.5×",
        1.5,
    )
    timed(
        "zunctl call get_config (vs hello world)",
        "BM_ZunctlGetConfig",
        "≤ 1.3×",
        1.3,
    )
    big = find(runs, "BM_ZunctlSaveBigEntry")
    store_mb = counter(big, "store_MB")
    save_ratio = counter(big, "memory_ratio")
    table.add(
        "zunctl saving a 100 MB entry: peak memory (vs data.json)",
        mb(counter(big, "peak_MB")),
        mb(store_mb),
        times(save_ratio),
        "≤ 3×",
        None if save_ratio is None else save_ratio <= 3,
    )
    table.add(
        "  zunctl call check_entries on that store: peak memory",
        mb(counter(big, "check_peak_MB")),
        mb(store_mb),
        times(counter(big, "check_memory_ratio")),
        None,
        None,
    )
    timed("zunctl call switch_entry, 5 MB store (vs in process)", "BM_ZunctlSwitchEntry")
    table.add(
        "  its peak memory",
        mb(counter(find(runs, "BM_ZunctlSwitchEntry"), "peak_MB")),
        None,
        None,
        None,
        None,
    )
    timed(
        "zun start to first frame (vs minimal Qt window)",
        "BM_ZunFirstFrame",
        "≤ 1.5×",
        1.5,
    )
    window = find(runs, "BM_ZunFirstFrame")
    peak, peak_floor = counter(window, "peak_MB"), counter(window, "floor_peak_MB")
    peak_ratio = ratio_of(peak, peak_floor)
    table.add(
        "zun peak memory (vs minimal Qt window)",
        mb(peak),
        mb(peak_floor),
        times(peak_ratio),
        "≤ 1.5×",
        None if peak_ratio is None else peak_ratio <= 1.5,
    )

    stall_run = find(runs, "BM_TypeIntoBlockList")
    stall, stall_floor = counter(stall_run, "stall_ms"), counter(stall_run, "floor_ms")
    table.add(
        "longest GUI stall typing into 500,000 lines",
        ms(stall),
        ms(stall_floor) and f"{ms(stall_floor)} (10 lines)",
        times(ratio_of(stall, stall_floor)),
        "< 16 ms",
        None if stall is None else stall < 16,
    )
    window_run = find(runs, "BM_TypeIntoWindow")
    window_stall = counter(window_run, "stall_ms")
    window_floor = counter(window_run, "floor_ms")
    table.add(
        "  the same through the whole window (editor, state, bridge, files)",
        ms(window_stall),
        ms(window_floor) and f"{ms(window_floor)} (10 lines)",
        times(ratio_of(window_stall, window_floor)),
        "< 16 ms",
        None if window_stall is None else window_stall < 16,
    )
    open_run = find(runs, "BM_OpenBlockList")
    opened, opened_floor = counter(open_run, "stall_ms"), counter(open_run, "floor_ms")
    table.add(
        "  opening 500,000 lines in the editor",
        ms(opened),
        ms(opened_floor) and f"{ms(opened_floor)} (10 lines)",
        times(ratio_of(opened, opened_floor)),
        None,
        None,
    )
    store_run = find(runs, "BM_OpenStoreInWindow")
    store_stall, store_floor = counter(store_run, "stall_ms"), counter(store_run, "floor_ms")
    table.add(
        "longest GUI stall opening a store with a 500,000-line entry",
        ms(store_stall),
        ms(store_floor) and f"{ms(store_floor)} (10 lines)",
        times(ratio_of(store_stall, store_floor)),
        "< 16 ms",
        None if store_stall is None else store_stall < 16,
    )
    preview_run = find(runs, "BM_OpenPreviewInWindow")
    preview_stall = counter(preview_run, "stall_ms")
    preview_floor = counter(preview_run, "floor_ms")
    table.add(
        "longest GUI stall opening the preview of a 500,000-line list",
        ms(preview_stall),
        ms(preview_floor) and f"{ms(preview_floor)} (10 lines)",
        times(ratio_of(preview_stall, preview_floor)),
        "< 50 ms",
        None if preview_stall is None else preview_stall < 50,
    )
    refresh_run = find(runs, "BM_BackgroundRefreshInWindow")
    refresh_stall = counter(refresh_run, "stall_ms")
    refresh_floor = counter(refresh_run, "floor_ms")
    table.add(
        "longest GUI stall in a background refresh of a 5 MB list (shown)",
        ms(refresh_stall),
        ms(refresh_floor) and f"{ms(refresh_floor)} (10 lines)",
        times(ratio_of(refresh_stall, refresh_floor)),
        "< 16 ms",
        None if refresh_stall is None else refresh_stall < 16,
    )

    filter_run = find(runs, "BM_FilterKeystroke")
    filter_key = counter(filter_run, "ms")
    table.add(
        "filter keystroke to rows shown, store with a 500,000-line entry",
        ms(filter_key),
        ms(counter(filter_run, "floor_ms")) and f"{ms(counter(filter_run, 'floor_ms'))} (10 lines)",
        times(ratio_of(filter_key, counter(filter_run, "floor_ms"))),
        "< 50 ms",
        None if filter_key is None else filter_key < 50,
    )
    slowest_key = counter(filter_run, "slowest_key_ms")
    table.add(
        "  slowest of the 18 keys (typing \"host-12345\" and taking it back)",
        ms(slowest_key),
        None,
        None,
        "< 50 ms",
        None if slowest_key is None else slowest_key < 50,
    )
    filter_stall = counter(filter_run, "stall_ms")
    table.add(
        "  longest GUI stall meanwhile (counting runs on a worker)",
        ms(filter_stall),
        ms(counter(filter_run, "floor_stall_ms"))
        and f"{ms(counter(filter_run, 'floor_stall_ms'))} (10 lines)",
        times(ratio_of(filter_stall, counter(filter_run, "floor_stall_ms"))),
        None,
        None,
    )
    find_run = find(runs, "BM_EditorFindNext")
    find_next, find_floor = counter(find_run, "ms"), counter(find_run, "floor_ms")
    table.add(
        "editor find next through 500,000 lines",
        ms(find_next),
        ms(find_floor) and f"{ms(find_floor)} (10 lines)",
        times(ratio_of(find_next, find_floor)),
        "< 50 ms",
        None if find_next is None else find_next < 50,
    )
    no_match, no_match_floor = counter(find_run, "no_match_ms"), counter(
        find_run, "no_match_floor_ms"
    )
    table.add(
        "  a key that finds nothing (the whole text searched)",
        ms(no_match),
        ms(no_match_floor) and f"{ms(no_match_floor)} (10 lines)",
        times(ratio_of(no_match, no_match_floor)),
        "< 50 ms",
        None if no_match is None else no_match < 50,
    )

    print(table.render())
    cpus = context.get("num_cpus", "?")
    mhz = context.get("mhz_per_cpu", "?")
    load_avg = context.get("load_avg") or []
    load_text = ", ".join(f"{x:.2f}" for x in load_avg) if load_avg else "?"
    print()
    print(f"{cpus} CPUs at {mhz} MHz; load average when the first program started: {load_text}.")
    print("ratio: ours over the floor's cost (time over time, or floor throughput over ours).")
    errors = [f"{name}: {run.get('error_message')}" for name, run in runs.items()
              if run.get("error_occurred")]
    for error in errors:
        print(f"not measured: {error}")


if __name__ == "__main__":
    main()
