#!/usr/bin/env python3
"""Damaged copies of real media files through ombrel-fuzz-file.

Makes COUNT mutants of the seeds (the video files of the Debian packages
scripts/fetch_real_media.sh unpacks), each by one to three damages: bytes and
bits flipped, the file cut short, a chunk repeated or cut out, the header
overwritten, size fields set to edge values. The same --seed makes the same
mutants. Each mutant goes through ombrel-fuzz-file (the probe, then one
conversion per preset group, each output checked against what the mutant
decodes to), at most --jobs at a time; the seeds themselves go first, and
each conversion of a seed sets the time limit of the same conversion of its
mutants.

Found are
  crashes          a sanitizer report or a signal, in the probe, the
                   decoding or any conversion (its worker included)
  hangs            a conversion still running at its time limit, or a step
                   of the program that never ends
  false successes  a conversion reported "converted" whose output holds no
                   picture (or no sound) although the mutant decodes some, or
                   less than half of what the mutant decodes (of each kind,
                   its poorest stream) and at least a second less, and whose
                   result warns of no such loss (tests/fuzz/false_success.h)
  dropped pictures a conversion reported "converted" without pictures from a
                   mutant with a picture stream none of whose pictures
                   decodes (a false success too: such a result fails, or is
                   incomplete with the reason)
  warned losses    an output that would be a false success, but whose result
                   warns of a loss of the kind it lacks: not silent, so no
                   false success, listed apart since the engine may lose more
                   than it must
Each case keeps its mutant, its report and the standard error of its run in
OUT/findings/<kind>/; OUT/runs/<seed>-<count>/summary.txt says what was
found, with a command that reproduces each case.

  tests/fuzz/fuzz_mutants.py --count 1000      (after building the target
                                               ombrel-fuzz-file of build-fuzz,
                                               made with -DOMBREL_BUILD_FUZZ=ON)
"""

import argparse
import concurrent.futures
import json
import os
import random
import selectors
import shlex
import shutil
import signal
import subprocess
import sys
import threading
import time
from collections import Counter
from pathlib import Path

REPOSITORY = Path(__file__).resolve().parents[2]
PRESET_GROUPS = [0, 10, 16, 18, 21, 22, 28, 29]

# Where the seeds are, below the unpacked packages.
MIMETYPE_TESTDATA = "usr/share/gocode/src/github.com/gabriel-vasile/mimetype/testdata"
VIDEO_EXTENSIONS = {".3gp", ".3g2", ".asf", ".avi", ".flv", ".mkv", ".mov", ".mp4", ".m4v",
                    ".mpeg", ".mpg", ".ogg", ".ogv", ".rmvb", ".rm", ".webm", ".wmv", ".ts"}

# Time limits, in seconds: a conversion gets SLOWDOWN times the same
# conversion of its seed, and never less than LEAST_CONVERSION; a step of the
# program that says nothing for its limit has hung.
LEAST_CONVERSION = 60
SLOWDOWN = 6
SEED_CONVERSION = 300
PROBE_STEP = 90
DECODING_STEP = 90  # the source, or one output
WATCH_MARGIN = 30   # over a conversion's own limit, before the program counts as hung


def default_media_folder():
    if os.environ.get("OMBREL_REAL_MEDIA_DIR"):
        return Path(os.environ["OMBREL_REAL_MEDIA_DIR"])
    cache = Path(os.environ.get("XDG_CACHE_HOME", Path.home() / ".cache"))
    return cache / "ombrel" / "real-media"


def default_out_folder():
    cache = Path(os.environ.get("XDG_CACHE_HOME", Path.home() / ".cache"))
    return cache / "ombrel" / "fuzz"


def find_seeds(media):
    seeds = []
    forensics = media / "usr/share/forensics-samples"
    seeds += [f for f in forensics.glob("**/movie*/*") if f.is_file()]
    seeds += [f for f in (media / MIMETYPE_TESTDATA).iterdir()
              if f.suffix.lower() in VIDEO_EXTENSIONS] if (media / MIMETYPE_TESTDATA).is_dir() else []
    seeds += [media / MIMETYPE_TESTDATA / "avifsequence.avif"]
    seeds += sorted((media / "usr/share/devedeng").glob("*.mpg"))
    return sorted({f for f in seeds if f.is_file()})


# --- Damages: each takes the bytes and a random source, gives the damaged
# bytes and a short description.

def flip_bytes(data, rng):
    count = rng.randint(1, max(1, min(64, len(data) // 4096)))
    for _ in range(count):
        at = rng.randrange(len(data))
        data[at] ^= rng.randint(1, 255)
    return f"{count} bytes flipped"


def flip_bits(data, rng):
    count = rng.randint(1, 16)
    for _ in range(count):
        at = rng.randrange(len(data))
        data[at] ^= 1 << rng.randrange(8)
    return f"{count} bits flipped"


def truncate(data, rng):
    keep = rng.uniform(0.05, 0.95)
    size = max(1, int(len(data) * keep))
    del data[size:]
    return f"cut at {keep:.0%} ({size} bytes)"


def repeat_chunk(data, rng):
    length = rng.randint(16, min(65536, max(16, len(data) // 4)))
    start = rng.randrange(max(1, len(data) - length))
    chunk = data[start:start + length]
    times = rng.randint(1, 4)
    where = start + length if rng.random() < 0.5 else rng.randrange(len(data))
    data[where:where] = chunk * times
    return f"{length} bytes from {start} repeated {times}x at {where}"


def cut_chunk(data, rng):
    length = rng.randint(1, min(65536, max(1, len(data) // 4)))
    start = rng.randrange(max(1, len(data) - length))
    del data[start:start + length]
    return f"{length} bytes cut at {start}"


def damage_header(data, rng):
    span = min(len(data), 4096)
    length = rng.randint(1, 16)
    start = rng.randrange(max(1, span - length))
    kind = rng.choice(["zero", "ones", "random"])
    for at in range(start, min(start + length, len(data))):
        data[at] = 0 if kind == "zero" else 0xFF if kind == "ones" else rng.randrange(256)
    return f"header bytes {start}..{start + length} set to {kind}"


EDGE_VALUES = [0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000,
               0xFFFFFFFF]


def edge_fields(data, rng):
    count = rng.randint(1, 4)
    in_header = rng.random() < 0.6
    places = []
    for _ in range(count):
        limit = min(len(data), 65536) if in_header else len(data)
        at = rng.randrange(max(1, limit - 4))
        value = rng.choice(EDGE_VALUES)
        width = 4 if value > 0xFFFF else rng.choice([2, 4])
        order = rng.choice(["big", "little"])
        data[at:at + width] = value.to_bytes(width, order)
        places.append(f"{at}={value:#x}/{width}{order[0]}")
    return "edge values " + " ".join(places)


DAMAGES = [(flip_bytes, 4), (flip_bits, 3), (truncate, 3), (repeat_chunk, 2), (cut_chunk, 2),
           (damage_header, 3), (edge_fields, 3)]


def make_mutant(seed_bytes, rng):
    data = bytearray(seed_bytes)
    functions, weights = zip(*DAMAGES)
    steps = []
    for damage in rng.choices(functions, weights, k=rng.choice([1, 1, 2, 3])):
        if len(data) < 64:
            break
        steps.append(damage(data, rng))
    return bytes(data), steps


# --- Running the program.

def step_after(lines, presets):
    """The step of the program that comes after lines."""
    steps = [line.get("step") for line in lines]
    if not steps:
        return "probe"
    conversions = steps.count("conversion")
    if "source" not in steps and conversions < len(presets):
        return f"conversion {presets[conversions]}"
    if "source" not in steps:
        return "decoding the source"
    return "checking the outputs"


class StepWatch:
    """Reads the program's JSON lines, giving each step its own time limit."""

    def __init__(self, process, presets, limits):
        self.process = process
        self.presets = presets
        self.limits = limits
        self.lines = []
        self.buffer = b""

    def next_limit(self):
        steps = [line.get("step") for line in self.lines]
        if not steps:
            return PROBE_STEP + 30  # the preset list too
        conversions = steps.count("conversion")
        if "source" not in steps and conversions < len(self.presets):
            return self.limits[self.presets[conversions]] + WATCH_MARGIN
        return DECODING_STEP + WATCH_MARGIN

    def waiting_step(self):
        """What the program was doing when it went quiet."""
        return step_after(self.lines, self.presets)

    def read(self):
        """The lines until the end; False when a step went over its limit."""
        selector = selectors.DefaultSelector()
        selector.register(self.process.stdout, selectors.EVENT_READ)
        deadline = time.monotonic() + self.next_limit()
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            if not selector.select(timeout=left):
                continue
            chunk = os.read(self.process.stdout.fileno(), 65536)
            if not chunk:
                return True
            self.buffer += chunk
            while b"\n" in self.buffer:
                line, self.buffer = self.buffer.split(b"\n", 1)
                try:
                    self.lines.append(json.loads(line.decode("utf-8", "replace")))
                except json.JSONDecodeError:
                    continue
                deadline = time.monotonic() + self.next_limit()


SANITIZER_MARKS = ["ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                   "UndefinedBehaviorSanitizer", "AddressSanitizer:DEADLYSIGNAL"]


# The process groups of the runs going on, ended with the script.
LIVE_GROUPS = set()
LIVE_LOCK = threading.Lock()


def end_live_runs(signal_number, _frame):
    """A signal ends the script and every run it started."""
    with LIVE_LOCK:
        for group in LIVE_GROUPS:
            try:
                os.killpg(group, signal.SIGKILL)
            except ProcessLookupError:
                pass
    os._exit(128 + signal_number)


def run_program(program, file, work, presets, limits):
    """Runs the program on file; limits: seconds per preset's conversion."""
    if work.exists():
        shutil.rmtree(work)
    work.mkdir(parents=True)
    errors_path = work / "program.stderr"
    command = [str(program), "--work", str(work), "--presets", ",".join(map(str, presets)),
               "--time-limits", ",".join(f"{p}={limits[p]}" for p in presets), str(file)]
    started = time.monotonic()
    with open(errors_path, "wb") as errors:
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=errors,
                                   stdin=subprocess.DEVNULL, start_new_session=True)
        with LIVE_LOCK:
            LIVE_GROUPS.add(process.pid)
        watch = StepWatch(process, presets, limits)
        ended = watch.read()
        hung_step = None
        if not ended:
            hung_step = watch.waiting_step()
            os.killpg(process.pid, signal.SIGKILL)
        status = process.wait()
        with LIVE_LOCK:
            LIVE_GROUPS.discard(process.pid)
    error_text = errors_path.read_text("utf-8", "replace")
    return {
        "command": command,
        "lines": watch.lines,
        "status": status,
        "hung_step": hung_step,
        "program_sanitizer": any(mark in error_text for mark in SANITIZER_MARKS),
        "seconds": round(time.monotonic() - started, 1),
    }


def lines_of(run, step):
    return [line for line in run["lines"] if line.get("step") == step]


def conversion_seconds(run, preset=None):
    return max([line.get("seconds") or 0 for line in lines_of(run, "conversion")
                if preset is None or line["preset"] == preset] or [0])


# --- What a run found.

def warnings_of(run, preset):
    """The warnings of preset's result, as a suffix of a finding."""
    for line in lines_of(run, "conversion"):
        if line["preset"] == preset and line.get("warnings"):
            return f" [warnings: {line['warnings']}]"
    return ""


# Words of the result's warnings that tell a loss of each kind (the engine's
# "Pictures of input stream ...", "Video #0.0 is copied from ...").
WARNING_WORDS = {"pictures": ("Pictures", "Video", "picture"),
                 "sound": ("Sound", "Audio", "sound", "samples")}


def lost_kind(reason):
    """The kind a false success's reason says is lost; None: the whole output."""
    first_clause = reason.split(";")[0]
    for kind in WARNING_WORDS:
        if kind in first_clause:
            return kind
    return None


def warned_of(run, preset, kind):
    """Whether a warning of preset's result tells a loss of kind."""
    for line in lines_of(run, "conversion"):
        if line["preset"] == preset and kind is not None:
            return any(word in line.get("warnings", "") for word in WARNING_WORDS[kind])
    return False


def findings_of(run, presets):
    """[(kind, preset or None, what)] of one run of the program."""
    found = []
    steps = [line.get("step") for line in run["lines"]]
    if run["hung_step"]:
        found.append(("hang", None, f"the program hung in {run['hung_step']}"))
    elif run["status"] != 0 or run["program_sanitizer"] or "end" not in steps:
        what = f"signal {-run['status']}" if run["status"] < 0 else f"exit status {run['status']}"
        if run["program_sanitizer"]:
            what += ", sanitizer report"
        found.append(("crash", None, f"ombrel-fuzz-file ended ({what}) in "
                      f"{step_after(run['lines'], presets)}"))
    for line in lines_of(run, "conversion"):
        if line["result"] == "crashed":
            what = line.get("message") or f"exit {line.get('exit')} signal {line.get('signal')}"
            if line.get("sanitizer"):
                what = "sanitizer report; " + what
            found.append(("crash", line["preset"], what))
        elif line["result"] == "hung":
            found.append(("hang", line["preset"], f"still running at the time limit ({line.get('hang')})"))
    for line in lines_of(run, "check"):
        warnings = warnings_of(run, line["preset"])
        if line.get("false_success"):
            reason = line.get("reason", "")
            warned = warned_of(run, line["preset"], lost_kind(reason))
            found.append(("warned-loss" if warned else "false-success", line["preset"],
                          reason + warnings))
        elif line.get("pictures_dropped"):
            found.append(("dropped-pictures", line["preset"], line.get("dropped", "") + warnings))
    return found


def keep_case(out, kind, name, mutant, run, work, case):
    folder = out / "findings" / kind
    folder.mkdir(parents=True, exist_ok=True)
    kept = folder / name
    shutil.copyfile(mutant, kept)
    errors = [work / "program.stderr"]
    if case["preset"] is not None:
        errors.append(work / f"preset-{case['preset']}.stderr")
    for error_file in errors:
        if error_file.exists():
            shutil.copyfile(error_file, folder / f"{name}.{error_file.name}")
    where = "program" if case["preset"] is None else f"preset-{case['preset']}"
    with open(folder / f"{name}.{where}.json", "w") as report:
        json.dump({**case, "run": run}, report, indent=1)
    return kept


def reproduction(program, kept, preset):
    presets = "" if preset is None else f" --presets {preset}"
    return (f"{shlex.quote(str(program))} --work /tmp/ombrel-fuzz-repro{presets}"
            f" {shlex.quote(str(kept))}")


# --- The run.

class Campaign:
    def __init__(self, arguments):
        self.arguments = arguments
        self.program = arguments.program.resolve()
        self.out = arguments.out
        self.run_folder = self.out / "runs" / f"{arguments.seed}-{arguments.count}"
        self.run_folder.mkdir(parents=True, exist_ok=True)
        self.slots = list(range(arguments.jobs))
        self.slot_lock = threading.Lock()
        self.results_lock = threading.Lock()
        self.results_file = open(self.run_folder / "results.jsonl", "w")
        self.baseline = {}

    def take_slot(self):
        with self.slot_lock:
            return self.slots.pop()

    def give_slot(self, slot):
        with self.slot_lock:
            self.slots.append(slot)

    def conversion_limits(self, seed):
        """Seconds per preset for the conversions of seed's mutants."""
        limits = {}
        for preset in self.arguments.presets:
            if self.arguments.time_limit:
                limits[preset] = self.arguments.time_limit
                continue
            own = conversion_seconds(self.baseline[seed], preset) if seed in self.baseline else 0
            limits[preset] = max(LEAST_CONVERSION, int(SLOWDOWN * own) + 1)
        return limits

    def run_seed(self, seed):
        slot = self.take_slot()
        try:
            work = self.out / "work" / f"slot-{slot}"
            return seed, run_program(self.program, seed, work, self.arguments.presets,
                                     {preset: SEED_CONVERSION for preset in self.arguments.presets})
        finally:
            self.give_slot(slot)

    def run_mutant(self, index, seed):
        rng = random.Random(f"{self.arguments.seed}:{index}")
        data, steps = make_mutant(seed.read_bytes(), rng)
        name = f"m{index:04d}-{seed.stem}{seed.suffix}"
        mutants = self.out / "mutants"
        mutants.mkdir(parents=True, exist_ok=True)
        mutant = mutants / name
        mutant.write_bytes(data)
        slot = self.take_slot()
        try:
            work = self.out / "work" / f"slot-{slot}"
            run = run_program(self.program, mutant, work, self.arguments.presets,
                              self.conversion_limits(seed))
            cases = []
            for kind, preset, what in findings_of(run, self.arguments.presets):
                case = {"kind": kind, "preset": preset, "what": what, "mutant": name,
                        "seed": str(seed), "damages": steps}
                seed_too = self.seed_has(seed, kind, preset)
                case["seed_too"] = seed_too
                kept = keep_case(self.out, kind, name, mutant, run, work, case)
                case["kept"] = str(kept)
                case["reproduce"] = reproduction(self.program, kept, preset)
                cases.append(case)
        finally:
            self.give_slot(slot)
        if not self.arguments.keep_mutants:
            mutant.unlink()
        record = {"index": index, "mutant": name, "seed": str(seed), "damages": steps,
                  "run": run, "cases": cases}
        with self.results_lock:
            self.results_file.write(json.dumps(record) + "\n")
            self.results_file.flush()
        return record

    def seed_has(self, seed, kind, preset):
        run = self.baseline.get(seed)
        if run is None:
            return False
        return any(k == kind and p == preset for k, p, _ in findings_of(run, self.arguments.presets))

    def run(self):
        seeds = find_seeds(self.arguments.media)
        if not seeds:
            sys.exit(f"no seeds in {self.arguments.media}: run scripts/fetch_real_media.sh")
        print(f"{len(seeds)} seeds; the seeds first", flush=True)
        with concurrent.futures.ThreadPoolExecutor(self.arguments.jobs) as pool:
            for seed, run in pool.map(self.run_seed, seeds):
                self.baseline[seed] = run
                results = " ".join(f"{line['preset']}:{line['result']}"
                                   for line in lines_of(run, "conversion"))
                print(f"seed {seed.name}: {results} (slowest {conversion_seconds(run):.1f} s)",
                      flush=True)
        with open(self.run_folder / "seeds.json", "w") as seeds_file:
            json.dump({str(seed): run for seed, run in self.baseline.items()}, seeds_file, indent=1)
        started = time.monotonic()
        records = []
        with concurrent.futures.ThreadPoolExecutor(self.arguments.jobs) as pool:
            futures = [pool.submit(self.run_mutant, index, seeds[index % len(seeds)])
                       for index in range(self.arguments.first, self.arguments.first + self.arguments.count)]
            for done, future in enumerate(concurrent.futures.as_completed(futures), 1):
                record = future.result()
                records.append(record)
                marks = ", ".join(f"{c['kind']} {c['preset']}" for c in record["cases"])
                print(f"[{done}/{len(futures)}] {record['mutant']} {record['run']['seconds']} s"
                      f"{': ' + marks if marks else ''}", flush=True)
        records.sort(key=lambda record: record["index"])
        summary = summarise(records, seeds, self.baseline, time.monotonic() - started, self.arguments)
        (self.run_folder / "summary.txt").write_text(summary)
        print(summary)
        print(f"summary: {self.run_folder / 'summary.txt'}")


def summarise(records, seeds, baseline, seconds, arguments):
    lines = [f"ombrel fuzz run: {len(records)} mutants of {len(seeds)} seeds, --seed {arguments.seed}"
             f", presets {','.join(map(str, arguments.presets))}, {seconds / 60:.0f} min"
             f" at {arguments.jobs} at a time", ""]
    lines.append("Seeds (their own results):")
    for seed in seeds:
        run = baseline.get(seed)
        results = " ".join(f"{l['preset']}:{l['result']}" for l in lines_of(run, "conversion")) if run else "-"
        own = findings_of(run, arguments.presets) if run else []
        lines.append(f"  {seed.name}: {results}")
        lines += [f"    its own {kind} (preset {preset}): {what}" for kind, preset, what in own]
    lines.append("")
    probe = Counter("loaded" if (lines_of(r["run"], "probe") or [{}])[0].get("loaded") else "refused"
                    for r in records)
    lines.append("Probe: " + ", ".join(f"{k} {v}" for k, v in sorted(probe.items())))
    lines.append("Conversions by preset (result: mutants):")
    for preset in arguments.presets:
        counts = Counter(l["result"] for r in records for l in lines_of(r["run"], "conversion")
                         if l["preset"] == preset)
        lines.append(f"  {preset:>2}: " + ", ".join(f"{k} {v}" for k, v in sorted(counts.items())))
    judged = sum(1 for r in records for l in lines_of(r["run"], "check") if l.get("judged"))
    lines.append(f"Outputs judged against their mutant (converted, mutant decodable): {judged}")
    lines.append("")
    cases = [case for r in records for case in r["cases"]]
    for kind in ["crash", "hang", "false-success", "dropped-pictures", "warned-loss"]:
        of_kind = [case for case in cases if case["kind"] == kind]
        lines.append(f"{kind}: {len(of_kind)} in {len({c['mutant'] for c in of_kind})} mutants")
        for case in of_kind:
            preset = "program" if case["preset"] is None else f"preset {case['preset']}"
            seed_too = " (the seed too)" if case.get("seed_too") else ""
            lines.append(f"  {case['mutant']} {preset}{seed_too}: {case['what']}")
            lines.append(f"    damages: {'; '.join(case['damages'])}")
            lines.append(f"    reproduce: {case['reproduce']}")
        lines.append("")
    return "\n".join(lines) + "\n"


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--count", type=int, default=1000, help="mutants to run (1000)")
    parser.add_argument("--first", type=int, default=0, help="index of the first mutant (0)")
    parser.add_argument("--seed", type=int, default=1, help="the mutants' random seed (1)")
    parser.add_argument("--jobs", type=int, default=4, help="mutants at a time (4)")
    parser.add_argument("--presets", default=",".join(map(str, PRESET_GROUPS)),
                        type=lambda text: [int(p) for p in text.split(",")])
    parser.add_argument("--time-limit", type=int, default=0,
                        help="seconds per conversion (default: from the seed's own time)")
    parser.add_argument("--program", type=Path,
                        default=REPOSITORY / "build-fuzz" / "bin" / "ombrel-fuzz-file")
    parser.add_argument("--media", type=Path, default=default_media_folder())
    parser.add_argument("--out", type=Path, default=default_out_folder())
    parser.add_argument("--keep-mutants", action="store_true",
                        help="keep every mutant in OUT/mutants, not only the cases")
    arguments = parser.parse_args()
    if not arguments.program.exists():
        sys.exit(f"{arguments.program} is missing: build it with -DOMBREL_BUILD_FUZZ=ON")
    return arguments


if __name__ == "__main__":
    for ending in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(ending, end_live_runs)
    Campaign(parse_arguments()).run()
