#!/usr/bin/python3
"""Runs one end-to-end suite for CTest and says plainly what did not run.

Usage: run_suite.py MODULE

Each case that was skipped is named at the end with its reason. The exit status is 1 when a case
failed, 77 (the suite's skip status in CTest) when no case ran at all, and 0 otherwise. With
ZUN_E2E_NO_SKIPS set, as the README's test command sets it where the suite can run, a skipped case
fails the suite: there, every case must run."""

import os
import sys
import unittest

SKIPPED = 77


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    suite = unittest.defaultTestLoader.loadTestsFromName(sys.argv[1])
    result = unittest.TextTestRunner(stream=sys.stdout, verbosity=2).run(suite)
    for test, reason in result.skipped:
        print(f"skipped {test.id()}: {reason}")
    if not result.wasSuccessful():
        return 1
    if result.skipped and os.environ.get("ZUN_E2E_NO_SKIPS"):
        print(f"{len(result.skipped)} of {result.testsRun} cases skipped where every case must "
              "run (ZUN_E2E_NO_SKIPS)")
        return 1
    if result.testsRun == len(result.skipped):
        print("no case ran")
        return SKIPPED
    return 0


if __name__ == "__main__":
    sys.exit(main())
