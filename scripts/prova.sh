#!/usr/bin/env bash
# Installs what is missing, builds the test trees and runs the whole suite:
# unit tests (ASan+UBSan), threaded tests again under ThreadSanitizer, the
# desktop tests inside their harness, and short bounded fuzzing sessions.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/prepara.sh"
cd "$RADICE"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
J="$(nproc)"

# Every tree is configured here, before the environment is isolated below: a
# tree keeps the user's cache folders it was configured with (the benchmarks
# find the speech package there), not the suite's temporary ones.
cmake --preset debug >/dev/null
cmake --preset tsan >/dev/null
if [[ -d fuzz ]]; then cmake --preset fuzz >/dev/null; fi
cmake --build --preset debug
cmake --build --preset tsan

# Tests never see the user's files, keyring or settings.
T="$(mktemp -d /tmp/velanto-prova.XXXXXX)"
SFONDO=""
# The background build (below) is stopped if the suite ends early.
trap '[[ -n "$SFONDO" && -f "$T/alberi.pid" ]] && kill -- -"$(cat "$T/alberi.pid")" 2>/dev/null; rm -rf "$T"' EXIT
mkdir -p "$T/home" "$T/config" "$T/data" "$T/cache" "$T/run"
chmod 700 "$T/run"
export HOME="$T/home" XDG_CONFIG_HOME="$T/config" XDG_DATA_HOME="$T/data" \
       XDG_CACHE_HOME="$T/cache" XDG_RUNTIME_DIR="$T/run"
export TZ="Europe/Rome" LANG="C.UTF-8" LC_ALL="C.UTF-8"
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS || true
# The sanitizers' runtime (clang 14's, as GCC 12's) takes a block of a thread's
# dynamic TLS for one of glibc before 2.25 when its address falls 16 bytes past
# a page, reads a bogus range from it, and the leak check at exit then dies with
# "Tracer caught signal 11" now and then; glibc 2.36 has no such blocks, so the
# interception is only a hazard here.
export ASAN_OPTIONS="abort_on_error=0:halt_on_error=1:detect_leaks=1:intercept_tls_get_addr=0"
# Leaks inside third-party libraries (named in the file) never fail the suite;
# ours still do.
export LSAN_OPTIONS="suppressions=$RADICE/tests/lsan-soppressioni.txt:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# The test trees are compiled by clang, whose sanitizers name functions and lines
# (which the suppressions match) through LLVM's symbolizer; Debian installs it
# under a versioned name only.
SIMBOLI=/usr/lib/llvm-14/bin/llvm-symbolizer
export ASAN_SYMBOLIZER_PATH="$SIMBOLI"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$RADICE/tests/tsan-soppressioni.txt:external_symbolizer_path=$SIMBOLI"

# Runs ctest and fails when a test skipped: every test of the suite is meant to
# run here, so a skip hides a missing package or a broken harness.
ctest_senza_salti() {
  local log="$T/ctest-$RANDOM.log"
  "$@" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  ((rc == 0)) || return "$rc"
  if grep -q '(Skipped)' "$log"; then
    echo "suite: test saltati (sopra, «did not run»): ogni test deve girare qui" >&2
    return 1
  fi
}

echo "== unit tests (ASan + UBSan)"
ctest_senza_salti ctest --test-dir build/debug -L "unita|fili" -j "$J" --output-on-failure --no-tests=error

echo "== threaded tests (ThreadSanitizer)"
ctest_senza_salti ctest --test-dir build/tsan -L fili -j "$J" --output-on-failure --no-tests=error

# The benchmarks are built in the debug tree above (built, not run, so one that
# no longer builds does not land): the release tree, which would compile
# everything once more with optimisation, is the set-up's, not the suite's.
# The fuzzing tree is built while the desktop tests run. Those mostly wait on
# real time (sound played, windows drawn): the build takes the idle processor at
# the lowest priority, so a test never waits for it. The kernel shares the
# processor between sessions first (its automatic groups) and only then by nice
# within each, and the speech service runs in a session of its own: the build
# gets a session of its own too, at the lowest weight, or it would take half
# the processor from it.
echo "== fuzzing tree (built beside the desktop tests, log at the end)"
(
  exec setsid -w bash -c 'echo $$ >"$1/alberi.pid"; echo 19 >/proc/self/autogroup 2>/dev/null || true
    exec nice -n 19 bash -c "if [[ -d fuzz ]]; then cmake --build --preset fuzz; fi"' _ "$T"
) >"$T/alberi.log" 2>&1 &
SFONDO=$!

# Always run: a desktop pass that finds no test fails (--no-tests=error).
echo "== desktop tests (harness)"
ctest_senza_salti tests/ambiente-desktop.sh ctest --test-dir "$RADICE/build/debug" -L desktop --output-on-failure --no-tests=error

# Nothing waits beside the build any more: on a busy machine the lowest weight
# would leave it next to no processor, so from here on it gets an ordinary share
# (where this user may raise a priority again; the automatic group covers the
# whole session, and each of its processes is reniced where ps is installed).
if SESSIONE="$(cat "$T/alberi.pid" 2>/dev/null)"; then
  { echo 0 >"/proc/$SESSIONE/autogroup"; } 2>/dev/null || true
  if command -v ps >/dev/null; then
    PROCESSI="$(ps -o pid= -s "$SESSIONE" 2>/dev/null || true)"
    if [[ -n "$PROCESSI" ]]; then renice -n 0 -p $PROCESSI >/dev/null 2>&1 || true; fi
  fi
fi
if ! wait "$SFONDO"; then
  SFONDO=""
  tail -100 "$T/alberi.log"
  echo "suite: la costruzione dell'albero fuzz non è riuscita (sopra)" >&2
  exit 1
fi
SFONDO=""
echo "fuzzing tree: built"

# Each fuzzer is one thread: as many at once as there are processors.
fuzz_uno() {
  local f="$1" nome corpus semi
  nome="$(basename "$f")"
  corpus="$T/corpus-$nome"; mkdir -p "$corpus"
  semi="fuzz/corpus/${nome#fuzz_}"
  [[ -d "$semi" ]] && cp -r "$semi"/. "$corpus"/
  if "$f" -max_total_time=20 -timeout=10 -rss_limit_mb=2048 "$corpus" 2>"$T/$nome.log"; then
    echo "$nome: ok"
  else
    tail -50 "$T/$nome.log"
    echo "$nome: FALLITO" >&2
    return 1
  fi
}
if [[ -d build/fuzz/fuzz ]]; then
  echo "== fuzzing (bounded)"
  falliti=0
  in_corso=()
  for f in build/fuzz/fuzz/fuzz_*; do
    [[ -x "$f" && -f "$f" ]] || continue
    # All take the same time: the oldest ends first.
    if ((${#in_corso[@]} >= J)); then
      wait "${in_corso[0]}" || falliti=1
      in_corso=("${in_corso[@]:1}")
    fi
    fuzz_uno "$f" &
    in_corso+=($!)
  done
  for p in "${in_corso[@]}"; do wait "$p" || falliti=1; done
  ((falliti == 0)) || exit 1
fi
echo "suite: done"
