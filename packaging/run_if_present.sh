#!/bin/sh
# Runs a validator, or reports it missing with exit code 77 (test skipped).
tool=$1
if ! command -v "$tool" >/dev/null 2>&1; then
  echo "SKIP: $tool is not installed" >&2
  exit 77
fi
exec "$@"
