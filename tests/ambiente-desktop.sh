#!/usr/bin/env bash
# The desktop harness: runs a command with a private desktop around it.
#
#   tests/ambiente-desktop.sh <comando…>
#
# It makes a temporary root with its own HOME and XDG folders (runtime dir 0700)
# before starting a private D-Bus session, so services the bus starts on demand
# take the same environment. Inside the session it starts a user PulseAudio daemon
# with a null sink ("nullout") and a pipe source ("fifomic", 16 kHz s16le mono, fed
# from the FIFO in $VELANTO_MIC_FIFO), and gnome-keyring with only its secrets
# component, unlocked. It waits for each with a deadline and fails loudly when one
# does not come up, runs the command, then stops what it started by process id.
#
# It also starts Xvfb on a free display (DISPLAY exported) and checks that the
# accessibility bus answers on the session bus.
#
# Exported for the tests: VELANTO_MIC_FIFO, VELANTO_MIC_SORGENTE, VELANTO_USCITA_NULLA,
# VELANTO_AMBIENTE_DESKTOP (the temporary root), VELANTO_SEGRETI=1, DISPLAY.
set -uo pipefail

if [[ $# -lt 1 ]]; then
  echo "uso: $0 <comando…>" >&2
  exit 2
fi

muori() {
  echo "ambiente-desktop: $*" >&2
  exit 1
}

if [[ -z "${VELANTO_AMBIENTE_DESKTOP:-}" ]]; then
  for p in dbus-run-session pulseaudio pactl gnome-keyring-daemon dbus-send secret-tool Xvfb xdpyinfo; do
    command -v "$p" >/dev/null || muori "manca $p (scripts/pacchetti.txt)"
  done
  T="$(mktemp -d /tmp/velanto-desktop.XXXXXX)" || muori "cartella temporanea non creata"
  trap 'rm -rf "$T"' EXIT
  mkdir -p "$T/home" "$T/config/pulse" "$T/data" "$T/cache" "$T/run"
  chmod 700 "$T/run"
  # The client library must never start a daemon of its own behind the tests.
  printf 'autospawn = no\n' >"$T/config/pulse/client.conf"
  export HOME="$T/home" XDG_CONFIG_HOME="$T/config" XDG_DATA_HOME="$T/data" \
         XDG_CACHE_HOME="$T/cache" XDG_RUNTIME_DIR="$T/run"
  unset DBUS_SESSION_BUS_ADDRESS PULSE_SERVER PULSE_RUNTIME_PATH DISPLAY WAYLAND_DISPLAY \
        GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true
  export VELANTO_AMBIENTE_DESKTOP="$T"
  # Run by hand too, the sanitized tests leave third-party leaks aside.
  export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$(cd "$(dirname "$0")" && pwd)/lsan-soppressioni.txt:print_suppressions=0}"
  # The suppressions match function names: the test trees' (clang's) sanitizers
  # read them through LLVM's symbolizer, which Debian installs under a versioned name.
  export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-/usr/lib/llvm-14/bin/llvm-symbolizer}"
  dbus-run-session -- "$0" "$@"
  exit $?
fi

# Inside the private bus.
T="$VELANTO_AMBIENTE_DESKTOP"
PIDS=()
ferma_tutto() {
  local i
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
    kill -TERM "${PIDS[$i]}" 2>/dev/null || true
  done
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
    # PulseAudio takes about 1.5 s to exit after SIGTERM: bounded wait, then KILL.
    for _ in $(seq 50); do kill -0 "${PIDS[$i]}" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "${PIDS[$i]}" 2>/dev/null || true
    wait "${PIDS[$i]}" 2>/dev/null || true
  done
}
trap ferma_tutto EXIT

# Polls `condizione` every 50 ms until it holds or `secondi` pass; fails naming it.
attendi() {
  local secondi="$1" nome="$2" pid="$3"
  shift 3
  local limite=$((SECONDS + secondi))
  until "$@" >/dev/null 2>&1; do
    if [[ -n "$pid" ]] && ! kill -0 "$pid" 2>/dev/null; then
      return 1
    fi
    ((SECONDS >= limite)) && return 1
    sleep 0.05
  done
}

# PulseAudio (as root it warns; harmless).
export VELANTO_MIC_FIFO="$T/mic.fifo"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
  --load=module-native-protocol-unix \
  --load="module-null-sink sink_name=nullout" \
  --load="module-pipe-source source_name=fifomic file=$VELANTO_MIC_FIFO format=s16le rate=16000 channels=1" \
  2>"$T/pulseaudio.log" &
PA=$!
PIDS+=("$PA")
sorgente_pronta() { pactl list short sources | grep -q $'\tfifomic\t'; }
if ! attendi 10 pulseaudio "$PA" pactl info || ! attendi 5 fifomic "$PA" sorgente_pronta || [[ ! -p "$VELANTO_MIC_FIFO" ]]; then
  tail -20 "$T/pulseaudio.log" >&2
  muori "PulseAudio non è partito (registro sopra)"
fi
pactl set-default-source fifomic >/dev/null || muori "sorgente predefinita non impostata"
export VELANTO_MIC_SORGENTE=fifomic VELANTO_USCITA_NULLA=nullout

# gnome-keyring, secrets only, unlocked: on a fresh HOME this creates the default
# collection unlocked. In the foreground so that its pid is ours to stop.
PW="velanto-prova-$$-$RANDOM"
printf %s "$PW" | gnome-keyring-daemon --foreground --unlock --components=secrets >"$T/keyring.out" 2>"$T/keyring.log" &
GK=$!
PIDS+=("$GK")
nome_segreti() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -q "boolean true"
}
# A round trip through the default collection proves it exists and is unlocked.
prova_segreti() {
  printf %s sonda | secret-tool store --label="velanto sonda" velanto-harness sonda &&
    [[ "$(secret-tool lookup velanto-harness sonda)" == sonda ]] &&
    secret-tool clear velanto-harness sonda
}
if ! attendi 10 gnome-keyring "$GK" nome_segreti || ! attendi 10 "portachiavi sbloccato" "$GK" prova_segreti; then
  tail -20 "$T/keyring.log" >&2
  muori "gnome-keyring non è pronto o non è sbloccato (registro sopra)"
fi
unset PW
export VELANTO_SEGRETI=1

# X server on a free display: Xvfb writes the number it took on descriptor 5.
# -noreset: the server must not regenerate (and drop new connections) each time
# the last client of one test goes away before the next test connects.
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp -noreset 5>"$T/display.txt" 2>"$T/xvfb.log" &
XV=$!
PIDS+=("$XV")
display_scelto() { [[ -s "$T/display.txt" ]]; }
if ! attendi 10 Xvfb "$XV" display_scelto; then
  tail -20 "$T/xvfb.log" >&2
  muori "Xvfb non è partito (registro sopra)"
fi
export DISPLAY=":$(head -1 "$T/display.txt")"
attendi 10 "display $DISPLAY" "$XV" xdpyinfo || muori "il display $DISPLAY non risponde"

# The accessibility bus is started on demand by the session bus; asking for its
# address proves it comes up.
bus_accessibile() {
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress | grep -q unix
}
attendi 10 "bus dell'accessibilità" "" bus_accessibile || muori "il bus dell'accessibilità non risponde (at-spi2-core)"

"$@"
