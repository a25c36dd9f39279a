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
# korvin-cli (tools/cli) is at the height of the widget layers, so that it
# can never include them.
EXTRA = {"tools": 1, "tools/cli": 4, "dist": 5}
# Areas that may include only the areas listed (besides themselves), none of
# the files listed after them.  korvin-cli runs without a display and never
# knows which backend answers: no simulator, and of the shell only its QtCore
# part (korvin_shell_core), not the widget side.
ONLY = {
    "tools/cli": (
        ["app/data", "app/link", "app/files", "app/shell", "usblib", "tools"],
        ["app/shell/app_style.h", "app/shell/placement_widget.h", "app/shell/single_instance.h"],
    ),
}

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
                if area in ONLY:
                    allowed, denied = ONLY[area]
                    if target in denied or (other not in allowed + [area, None]):
                        bad.append(f"{path}: {area} may not include {target}")
                        continue
                if other is None or other == area:
                    continue
                if level[other] >= level[area]:
                    bad.append(f"{path}: {area} includes {target} ({other} is not below it)")
for line in bad:
    print(line)
sys.exit(1 if bad else 0)
