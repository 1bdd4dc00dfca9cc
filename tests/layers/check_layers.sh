#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The layers' arrows, read from the includes: each part of src/ includes only
# from the parts below it, and nothing but the view and the program's own
# glue includes Qt. The sound includes nothing of this tree but its own: it
# knows no form and no widget of the view, and the program's glue (app/) is
# what makes it the forms' beep. Usage: check_layers.sh SOURCE_DIR (the
# tree's src/).
set -uo pipefail
cd "$1" || exit 2

failed=0
# part (a folder or a file pattern) | what it may include from this tree
rules=(
    "common/app_info.h.in|"
    "forms|forms/"
    "ball|ball/ forms/"
    "card|card/ ball/ball.h forms/"
    "caller|caller/ card/ ball/ball.h forms/"
    "program|program/ caller/ card/ ball/ball.h forms/"
    "qtview|qtview/ forms/"
    "sound|sound/"
)
for rule in "${rules[@]}"; do
    part=${rule%%|*}
    allowed=${rule#*|}
    for file in $part; do
        if [[ -d $file ]]; then set -- "$file"/*; else set -- "$file"; fi
        for f in "$@"; do
            while IFS= read -r included; do
                ok=0
                for a in $allowed; do
                    [[ $included == "$a"* ]] && ok=1
                done
                if ((!ok)); then
                    echo "$f includes $included"
                    failed=1
                fi
            done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$f")
        done
    done
done
# The rules and the forms build without Qt.
if grep -ln '^#include <Q' forms/* common/* ball/* caller/* card/* program/*; then
    echo "these files of the rules include Qt"
    failed=1
fi
((failed == 0)) && echo "every include follows the layers"
exit "$failed"
