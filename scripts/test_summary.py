#!/usr/bin/env python3
"""Sums every suite's results (GoogleTest XML, vitest and Playwright JSON) into one line."""
import json
import pathlib
import sys
import xml.etree.ElementTree as ET

folder = pathlib.Path(sys.argv[1])
expected = {"unit.xml", "unit-asan.xml", "bin.xml", "fuzz.xml"}
passed = failed = 0
for name in sorted(expected):
    path = folder / name
    if not path.exists():
        print(f"{name}: no results (the suite did not finish)")
        failed += 1
        continue
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError:
        print(f"{name}: unreadable results")
        failed += 1
        continue
    for case in root.iter("testcase"):
        if case.get("result") == "skipped" or case.find("skipped") is not None:
            continue
        if case.find("failure") is not None or case.find("error") is not None:
            failed += 1
            print(f"FAILED {name}: {case.get('classname')}.{case.get('name')}")
        else:
            passed += 1
for path in sorted(folder.glob("*.json")):
    data = json.loads(path.read_text())
    if "numPassedTests" in data:  # vitest
        passed += data["numPassedTests"]
        failed += data["numFailedTests"]
    elif "stats" in data:  # playwright
        passed += data["stats"].get("expected", 0)
        failed += data["stats"].get("unexpected", 0) + data["stats"].get("flaky", 0)
print(f"{passed} passed, {failed} failed")
sys.exit(1 if failed else 0)
