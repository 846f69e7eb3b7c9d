#!/usr/bin/env python3
"""clang-tidy over translation units, in parallel, skipping each unit whose
exact input has passed before.

A unit's key is the hash of what clang-tidy would see: its version, the
effective configuration for the file, the compile command and the unit's
preprocessed text (so a changed header changes every unit that includes it).
Units that pass leave their key in the cache directory; faults are never
cached, so they show again on every run.

usage: lint.py --clang-tidy BIN --build-dir DIR --cache-dir DIR [--jobs N] FILE...
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import shlex
import subprocess
import sys

# Flags that name outputs; the preprocessor run must not write them.
OUTPUT_FLAGS_WITH_VALUE = {"-o", "-MF", "-MT", "-MQ"}
OUTPUT_FLAGS = {"-c", "-MD", "-MMD"}


def preprocess_command(arguments):
    out = []
    skip = False
    for arg in arguments:
        if skip:
            skip = False
            continue
        if arg in OUTPUT_FLAGS_WITH_VALUE:
            skip = True
            continue
        if arg in OUTPUT_FLAGS or arg.startswith("-o"):
            continue
        out.append(arg)
    return out + ["-E", "-o", "-"]


def unit_key(entry, tidy, version):
    arguments = entry.get("arguments") or shlex.split(entry["command"])
    digest = hashlib.sha256()
    digest.update(version)
    config = subprocess.run([tidy, "--dump-config", entry["file"]], capture_output=True, cwd=entry["directory"])
    digest.update(config.stdout)
    digest.update("\0".join(arguments).encode())
    pre = subprocess.run(preprocess_command(arguments), capture_output=True, cwd=entry["directory"])
    if pre.returncode != 0:
        return None  # let clang-tidy report why it does not compile
    digest.update(pre.stdout)
    return digest.hexdigest()


def lint(entry, tidy, build_dir, cache_dir, version):
    key = unit_key(entry, tidy, version)
    if key and os.path.exists(os.path.join(cache_dir, key)):
        return entry["file"], True, True, ""
    run = subprocess.run([tidy, "--quiet", "-p", build_dir, entry["file"]], capture_output=True, text=True)
    passed = run.returncode == 0
    if passed and key:
        with open(os.path.join(cache_dir, key), "w"):
            pass
    return entry["file"], passed, False, run.stdout + run.stderr


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--clang-tidy", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--cache-dir", required=True)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()

    with open(os.path.join(args.build_dir, "compile_commands.json")) as f:
        database = {os.path.realpath(e["file"]): e for e in json.load(f)}
    entries = []
    for file in args.files:
        entry = database.get(os.path.realpath(file))
        if entry is None:
            print(f"lint: {file} is not in {args.build_dir}'s compile database", file=sys.stderr)
            return 2
        entries.append(entry)
    os.makedirs(args.cache_dir, exist_ok=True)
    version = subprocess.run([args.clang_tidy, "--version"], capture_output=True, check=True).stdout

    failed = 0
    cached = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        jobs = [pool.submit(lint, e, args.clang_tidy, args.build_dir, args.cache_dir, version) for e in entries]
        for job in concurrent.futures.as_completed(jobs):
            file, passed, from_cache, output = job.result()
            cached += from_cache
            if not passed:
                failed += 1
                print(f"lint: {os.path.relpath(file)}\n{output}", flush=True)
    checked = len(entries) - cached
    print(f"lint: {len(entries)} units, {checked} checked, {cached} unchanged since they passed, {failed} with faults")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
