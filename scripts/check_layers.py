#!/usr/bin/env python3
"""Checks that no include runs upwards: every area of the program includes
only itself and the areas of the layers below it (CONTRIBUTING.md)."""
import os
import re
import sys

# Layers, bottom first.
LAYERS = [
    ["app/data", "usblib"],
    ["app/link", "app/files", "sim"],
    # The driver port's backend choice: the one place that sees the simulator.
    ["usblib/port_select.cpp"],
    ["app/shell"],
    ["app/ui"],
    ["app/windows"],
    ["app/program"],
]
# Areas outside the program that sit on top of the layers they name.
EXTRA = {"tools": 1, "dist": 5}

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
level = {area: i for i, layer in enumerate(LAYERS) for area in layer}
level.update(EXTRA)
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def area_of(path):
    for area in sorted(level, key=len, reverse=True):
        if path == area or path.startswith(area + "/"):
            return area
    return None


bad = []
for area in level:
    for folder, _, files in os.walk(os.path.join(root, area)):
        for name in files:
            if not name.endswith((".h", ".cpp", ".c")):
                continue
            path = os.path.relpath(os.path.join(folder, name), root)
            if area_of(path) != area:
                continue  # a file that is an area of its own
            with open(os.path.join(root, path), encoding="utf-8") as f:
                text = f.read()
            for target in include.findall(text):
                if target.startswith("../") or "/" not in target:
                    bad.append(f"{path}: include \"{target}\" is not from the include root")
                    continue
                other = area_of(target)
                if other is None or other == area:
                    continue
                if level[other] >= level[area]:
                    bad.append(f"{path}: {area} includes {target} ({other} is not below it)")
for line in bad:
    print(line)
sys.exit(1 if bad else 0)
