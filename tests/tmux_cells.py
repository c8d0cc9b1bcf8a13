#!/usr/bin/env python3
"""Reads `tmux capture-pane -p -e` output on standard input and prints, for each screen row, one
letter per cell naming its background colour in PC order (0 black .. 7 light grey), so that the
tmux end-to-end scripts can compare colours by row and column."""
import re
import sys

# ANSI colour numbers to PC colour numbers (PC: 0 black, 1 blue, 2 green, 3 cyan, 4 red,
# 5 magenta, 6 brown, 7 light grey).
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]


# tmux writes a colour only where it changes, so the colour state runs on from line to line.
state = {"background": 0, "foreground": 7, "reverse": False}


def backgrounds(line):
    cells = []
    background, foreground, reverse = state["background"], state["foreground"], state["reverse"]
    for match in re.finditer(r"\x1b\[([0-9;]*)m|(.)", line):
        if match.group(2) is not None:
            shown = foreground if reverse else background
            cells.append(str(shown))
            continue
        codes = [int(c) if c else 0 for c in match.group(1).split(";")] if match.group(1) else [0]
        i = 0
        while i < len(codes):
            code = codes[i]
            if code == 0:
                background, foreground, reverse = 0, 7, False
            elif code == 7:
                reverse = True
            elif code == 27:
                reverse = False
            elif 30 <= code <= 37:
                foreground = ANSI_TO_PC[code - 30]
            elif 90 <= code <= 97:
                foreground = ANSI_TO_PC[code - 90]
            elif code == 39:
                foreground = 7
            elif 40 <= code <= 47:
                background = ANSI_TO_PC[code - 40]
            elif 100 <= code <= 107:
                background = ANSI_TO_PC[code - 100]
            elif code == 49:
                background = 0
            elif code in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
                value = codes[i + 2] % 8
                if code == 38:
                    foreground = ANSI_TO_PC[value]
                else:
                    background = ANSI_TO_PC[value]
                i += 2
            i += 1
    state.update(background=background, foreground=foreground, reverse=reverse)
    return "".join(cells)


for raw in sys.stdin.read().split("\n"):
    print(backgrounds(raw))
