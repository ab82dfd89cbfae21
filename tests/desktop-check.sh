#!/bin/sh
# Checks that GUI test programs leave a developer's desktop alone. A stand-in desktop, an Xvfb with
# the keyboard layout ch(fr) and Num Lock on, is DISPLAY while each PROGRAM runs its FILTER of tests
# under run-under-x.sh, as from a terminal in a desktop session:
#   - as the test suite runs them: they pass, and not one program connects to the desktop;
#   - with PONDRA_TEST_DISPLAY=1, which asks for the desktop: they pass on it, and its keyboard
#     layout, key map and locks are as they were after each program.
# Usage: desktop-check.sh PROGRAM FILTER [PROGRAM FILTER ...]
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d "${TMPDIR:-/tmp}/pondra-desktop.XXXXXX") || exit 1
server=""
cleanup() {
    # Killed outright: a TERM that comes just as the server goes to sleep may go unseen.
    [ -z "$server" ] || { kill -KILL "$server" 2>/dev/null; wait "$server" 2>/dev/null; }
    rm -rf "$dir"
}
trap 'cleanup; exit 130' INT TERM HUP
mkfifo "$dir/ready"
# -audit 2: the server logs every client that connects.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset -audit 2 3>"$dir/ready" 2>"$dir/server.log" &
server=$!
read -r number <"$dir/ready"
if [ -z "$number" ]; then
    echo "the stand-in desktop did not start:" >&2
    cat "$dir/server.log" >&2
    cleanup
    exit 1
fi
DISPLAY=":$number"
export DISPLAY
unset PONDRA_TEST_DISPLAY

# The keyboard as the desktop's user sees it: layout names, every key's symbols, the modifier keys,
# the locked modifiers and group. With "numlock" it first locks Num Lock alone.
keyboard() {
    /usr/bin/python3 - "$@" <<'EOF'
import ctypes, subprocess, sys
class ModifierKeymap(ctypes.Structure):
    _fields_ = [("per_modifier", ctypes.c_int), ("codes", ctypes.POINTER(ctypes.c_ubyte))]
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XkbKeysymToModifiers.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
x.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
x.XGetModifierMapping.restype = ctypes.POINTER(ModifierKeymap)
x.XGetModifierMapping.argtypes = [ctypes.c_void_p]
display = ctypes.c_void_p(x.XOpenDisplay(None))
core_keyboard = 0x100
if sys.argv[1:] == ["numlock"]:
    num = x.XkbKeysymToModifiers(display, 0xFF7F)  # XK_Num_Lock
    x.XkbLockModifiers(display, core_keyboard, 0xFF, num)
    x.XSync(display, 0)
low, high, per = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
x.XDisplayKeycodes(display, ctypes.byref(low), ctypes.byref(high))
count = high.value - low.value + 1
syms = x.XGetKeyboardMapping(display, low.value, count, ctypes.byref(per))
print("keys", [syms[i] for i in range(count * per.value)])
modifiers = x.XGetModifierMapping(display).contents
print("modifier keys", [modifiers.codes[i] for i in range(8 * modifiers.per_modifier)])
state = (ctypes.c_ubyte * 32)()  # XkbStateRec: locked_group at 1, locked_mods at 9
x.XkbGetState(display, core_keyboard, state)
print("locked group", state[1], "locked modifiers", state[9])
sys.stdout.flush()
subprocess.run(["setxkbmap", "-query"])
EOF
}
connections() {
    grep -c ' connected ' "$dir/server.log"
}

# The desktop's user sets up the keyboard (again, after a program that changed it).
setup() {
    setxkbmap -layout ch -variant fr && keyboard numlock >/dev/null
}
setup || { echo "cannot set up the stand-in desktop"; cleanup; exit 1; }
desktop=$(keyboard)
case "$desktop" in
*"locked modifiers 0"*) echo "Num Lock did not lock on the stand-in desktop"; cleanup; exit 1 ;;
esac
failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}

# Runs each program's filter of tests: "own" as the suite does, "desktop" asked to use DISPLAY.
run() {
    where=$1
    shift
    while [ $# -ge 2 ]; do
        if [ "$where" = desktop ]; then
            PONDRA_TEST_DISPLAY=1 "$here/run-under-x.sh" "$1" --gtest_filter="$2" >"$dir/test.log" 2>&1
        else
            "$here/run-under-x.sh" "$1" --gtest_filter="$2" >"$dir/test.log" 2>&1
        fi || { cat "$dir/test.log"; fail "$(basename "$1") $2 ($where)"; }
        grep -q '^\[==========\] [1-9]' "$dir/test.log" || fail "$(basename "$1") $2 ran no test"
        if [ "$where" = own ] && [ "$(connections)" -ne "$connected" ]; then
            fail "$(basename "$1") $2 connected to the desktop, $(($(connections) - connected)) times; the first:"
            grep ' connected ' "$dir/server.log" | sed -n "$((connected + 1))p"
        fi
        now=$(keyboard)
        if [ "$now" != "$desktop" ]; then
            fail "$(basename "$1") $2 ($where) left the desktop's keyboard changed:"
            printf '%s\n' "$desktop" >"$dir/was"
            printf '%s\n' "$now" >"$dir/is"
            diff "$dir/was" "$dir/is" | cut -c1-200
            setup
        fi
        connected=$(connections) # this script's own
        echo "-- $(basename "$1") $2 ($where): done"
        shift 2
    done
}
connected=$(connections)
run own "$@"
run desktop "$@"
cleanup
exit $failed
