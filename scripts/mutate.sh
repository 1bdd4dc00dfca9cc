#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Mutation run: breaks the rules on purpose, one listed mutant at a time, and
# checks that the tests notice. For each mutant of the list (scripts/mutants.txt
# unless -l says otherwise) it replaces the mutant's original text in its file,
# builds the tests in a build tree of its own, runs them, puts the file back,
# and tells which test killed the mutant. At the end a table lists every
# mutant: killed (by which test), survived, or equivalent (listed as such,
# with the reason, and indeed not killed).
#
# The list is checked whole before anything is built: every original text must
# occur exactly once in its file, else the run stops and says which, since a
# refactor that moved the text leaves the mutant stale.
#
# Usage: scripts/mutate.sh [-n] [-l LIST] [-j JOBS] [-b BUILD_DIR] [WORD ...]
#   -n    only check that every mutant of the list applies, then stop
#   WORD  run only the mutants whose name contains one of the words (the whole
#         list is still checked)
# Exit status: 0 when every mutant is killed or equivalent as listed, 1 when
# one survived, did not build, or was listed as equivalent but killed, 2 when
# the list or the tree is unfit to run on.
#
# Not part of CI: a whole run takes minutes. It refuses to run on a tree with
# uncommitted changes to tracked files, and puts the mutated file back on any
# exit, Ctrl-C included.
set -euo pipefail
cd "$(dirname "$0")/.."

list=scripts/mutants.txt
jobs=4
build=build/mutate
check_only=0
while getopts "nl:j:b:h" opt; do
    case $opt in
        n) check_only=1 ;;
        l) list=$OPTARG ;;
        j) jobs=$OPTARG ;;
        b) build=$OPTARG ;;
        *)
            sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
            exit 2
            ;;
    esac
done
shift $((OPTIND - 1))
words=("$@")

die() {
    echo "mutate.sh: $*" >&2
    exit 2
}

[[ -f $list ]] || die "no mutant list at $list"

work=$(mktemp -d)
mutated=
# shellcheck disable=SC2317  # also run by the trap
restore() {
    if [[ -n $mutated ]]; then
        # A plain copy, so the file is newer than its object and rebuilt.
        cp "$work/original" "$mutated"
        mutated=
    fi
}
# shellcheck disable=SC2317  # run by the trap
finish() {
    restore
    rm -rf "$work"
}
trap finish EXIT
trap 'echo "mutate.sh: interrupted, the source is put back" >&2; exit 130' INT TERM HUP

# The list's parser and the one exact replacement, in Python for its plain
# string handling.
helper=$(
    cat <<'PY'
import os, sys

def parse(path):
    """Blocks of 'key: value' lines, apart by blank lines; '#' starts a comment line."""
    mutants, block, first = [], {}, 0
    lines = open(path, encoding="utf-8").read().split("\n") + [""]
    for number, line in enumerate(lines, 1):
        if line.startswith("#"):
            continue
        if not line.strip():
            if block:
                mutants.append((first, block))
            block = {}
            continue
        key, colon, value = line.partition(":")
        if not colon:
            sys.exit(f"{path}:{number}: not a 'key: value' line")
        if not block:
            first = number
        key = key.strip()
        if key in block:
            sys.exit(f"{path}:{number}: '{key}' twice in one mutant")
        block[key] = value.strip()
    return mutants

def text(value):
    return value.replace("\\n", "\n")

def check(path, out):
    errors, names = [], set()
    mutants = parse(path)
    for index, (line, m) in enumerate(mutants, 1):
        where = f"{path}:{line}"
        missing = [k for k in ("name", "file", "from", "to") if k not in m]
        unknown = [k for k in m if k not in ("name", "file", "from", "to", "tests", "equivalent")]
        if missing or unknown:
            errors.append(f"{where}: missing {missing}, unknown {unknown}")
            continue
        if m["name"] in names:
            errors.append(f"{where}: the name '{m['name']}' is taken")
        names.add(m["name"])
        if not os.path.isfile(m["file"]):
            errors.append(f"{where}: {m['name']}: no file {m['file']}")
            continue
        source = open(m["file"], encoding="utf-8").read()
        count = source.count(text(m["from"]))
        if count != 1:
            errors.append(f"{where}: {m['name']}: the original text occurs {count} times in "
                          f"{m['file']}, not once: {m['from']!r}")
        if text(m["from"]) == text(m["to"]):
            errors.append(f"{where}: {m['name']}: the replacement changes nothing")
        d = os.path.join(out, f"{index:03d}")
        os.makedirs(d)
        for key in ("name", "file", "from", "to"):
            open(os.path.join(d, key), "w", encoding="utf-8").write(m[key])
        open(os.path.join(d, "tests"), "w").write(m.get("tests", "unit") + "\n")
        if "equivalent" in m:
            open(os.path.join(d, "equivalent"), "w", encoding="utf-8").write(m["equivalent"])
    if not mutants:
        errors.append(f"{path}: no mutants")
    if errors:
        sys.exit("\n".join(errors))

def apply(d):
    read = lambda k: open(os.path.join(d, k), encoding="utf-8").read()
    path = read("file")
    source = open(path, encoding="utf-8").read()
    open(path, "w", encoding="utf-8").write(source.replace(text(read("from")), text(read("to")), 1))

def targets(show_only_json, known_targets):
    """The test programs' targets on one line, then the tests CTest has no program for yet."""
    import json
    known = set(open(known_targets).read().split())
    names, unknown = [], []
    for test in json.load(open(show_only_json))["tests"]:
        command = test.get("command")
        if not command:
            # Not built yet: the test's own name is the best guess.
            name = test["name"]
            if name in known and name not in names:
                names.append(name)
            unknown.append(name)
            continue
        # A program this build does not make (a script's interpreter) needs
        # no building.
        name = os.path.basename(command[0])
        if name in known and name not in names:
            names.append(name)
    print(" ".join(names))
    print(" ".join(unknown))

{"check": check, "apply": apply, "targets": targets}[sys.argv[1]](*sys.argv[2:])
PY
)
py() { python3 -c "$helper" "$@"; }

if ! py check "$list" "$work/list"; then
    die "the mutant list does not fit the tree; update $list"
fi
if ((check_only)); then
    echo "all $(find "$work/list" -mindepth 1 -maxdepth 1 | wc -l) mutants of $list apply"
    exit 0
fi
if [[ -n $(git status --porcelain --untracked-files=no) ]]; then
    git status --short --untracked-files=no >&2
    die "the tree has uncommitted changes; commit or stash them first"
fi

cmake -S . -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS=-D_GLIBCXX_ASSERTIONS -DBINGO_TESTS=ON >"$work/configure.log" 2>&1 ||
    {
        cat "$work/configure.log" >&2
        die "configure failed"
    }

# The test programs behind a set of labels ("unit", "unit+view"), in $targets.
# CTest knows a test's program only once it is built, so the first time the
# programs named like tests are built first; a test that runs a program
# under another name (one program, several tests) is then found by its
# command.
declare -A built_for
targets_of() {
    local labels=${1//+/|} pass
    if [[ -z ${built_for[$1]:-} ]]; then
        cmake --build "$build" --target help | sed -n 's/^\.\.\. //p' >"$work/targets"
        for pass in 1 2; do
            ctest --test-dir "$build" -L "^($labels)\$" --show-only=json-v1 >"$work/tests.json"
            py targets "$work/tests.json" "$work/targets" >"$work/programs"
            built_for[$1]=$(sed -n 1p "$work/programs")
            [[ -n ${built_for[$1]} ]] || die "no tests labelled $1"
            [[ -z $(sed -n 2p "$work/programs") ]] && break
            ((pass == 1)) || die "no target builds the program of: $(sed -n 2p "$work/programs")"
            # shellcheck disable=SC2086
            cmake --build "$build" -j"$jobs" --target ${built_for[$1]} >"$work/build.log" 2>&1 ||
                return 1
        done
    fi
    targets=${built_for[$1]}
}
build_for() {
    targets_of "$1" || return 1
    # shellcheck disable=SC2086
    cmake --build "$build" -j"$jobs" --target $targets >"$work/build.log" 2>&1
}
# A mutant that makes a test spin is killed by the test's time limit: five
# times what the whole set took unmutated, and at least 30 s.
declare -A time_limit
run_tests() {
    local labels=${1//+/|}
    rm -f "$build/Testing/Temporary/LastTestsFailed.log"
    ctest --test-dir "$build" -L "^($labels)\$" -j"$jobs" --timeout "${time_limit[$1]:-600}" --output-on-failure \
        >"$work/test.log" 2>&1
}
# Which tests failed, and the first failing test function of the first.
failures() {
    local failed
    failed=$(sed 's/^[0-9]*://' "$build/Testing/Temporary/LastTestsFailed.log" 2>/dev/null |
        paste -sd, -)
    local first
    first=$(grep -m1 '^FAIL!  : ' "$work/test.log" | sed -E 's/^FAIL!  : ([A-Za-z0-9_:]+).*/\1/') ||
        true
    [[ -z $first ]] && grep -q 'Timeout' "$work/test.log" && first="timeout"
    echo "${failed:-?}${first:+ ($first)}"
}

# The tests must pass before anything is mutated.
start=$SECONDS
labels_in_list=$(cat "$work"/list/*/tests | sort -u)
for labels in $labels_in_list; do
    echo "baseline: building and running the $labels tests in $build"
    build_for "$labels" || {
        tail -30 "$work/build.log" >&2
        die "the unmutated tree does not build"
    }
    began=$SECONDS
    run_tests "$labels" || {
        tail -40 "$work/test.log" >&2
        die "the $labels tests fail without any mutant"
    }
    time_limit[$labels]=$(((SECONDS - began) * 5 > 30 ? (SECONDS - began) * 5 : 30))
done

rows=()
bad=0
ran=0
for d in "$work"/list/*/; do
    name=$(<"$d/name")
    if ((${#words[@]})); then
        wanted=0
        for w in "${words[@]}"; do [[ $name == *"$w"* ]] && wanted=1; done
        ((wanted)) || continue
    fi
    file=$(<"$d/file")
    labels=$(<"$d/tests")
    equivalent=
    [[ -f $d/equivalent ]] && equivalent=$(<"$d/equivalent")
    ran=$((ran + 1))
    began=$SECONDS

    cp "$file" "$work/original"
    mutated=$file
    py apply "$d"
    if ! build_for "$labels"; then
        verdict="NO BUILD"
        detail=$(grep -m1 -E 'error' "$work/build.log" || echo "see the build log")
        bad=1
    elif run_tests "$labels"; then
        if [[ -n $equivalent ]]; then
            verdict=equivalent
            detail=$equivalent
        else
            verdict=SURVIVED
            detail="no $labels test failed"
            bad=1
        fi
    else
        if [[ -n $equivalent ]]; then
            verdict="NOT EQUIV"
            detail="listed as equivalent but killed by $(failures)"
            bad=1
        else
            verdict=killed
            detail=$(failures)
        fi
    fi
    restore
    took=$((SECONDS - began))
    printf '%-10s %4ss  %s: %s\n' "$verdict" "$took" "$name" "$detail"
    rows+=("$(printf '%-10s | %-52s | %s' "$verdict" "$name" "$detail")")
done
((ran)) || die "no mutant's name contains: ${words[*]}"

# The files are back as they were.
if [[ -n $(git status --porcelain --untracked-files=no) ]]; then
    git status --short --untracked-files=no >&2
    die "the tree differs from its commit after the run"
fi

echo
printf '%-10s | %-52s | %s\n' verdict mutant "killed by (test programs, first failing function) / reason"
printf '%s\n' "${rows[@]}"
killed=$(printf '%s\n' "${rows[@]}" | grep -c '^killed' || true)
equivalent=$(printf '%s\n' "${rows[@]}" | grep -c '^equivalent' || true)
echo
echo "$ran mutants: $killed killed, $equivalent equivalent, $((ran - killed - equivalent)) otherwise;" \
    "$((SECONDS - start)) s in all"
exit $bad
