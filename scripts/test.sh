#!/usr/bin/env bash
# Runs every test: front-end unit tests, then CTest, then the runtime, core and job tests once
# more under AddressSanitizer and ThreadSanitizer. Tests that need a display get a private Xvfb,
# and the secret-store tests a private D-Bus session with a throw-away keyring.
# Everything the run makes lives in one temporary folder, removed however the run ends.
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
(( jobs >= 1 )) || jobs=1
# The sanitizer passes run beside the main one and share JOBS with it: a few tests each, the rest
# for the main pass, so no more than JOBS tests run at once. With fewer than three, the passes
# run one after another with all of JOBS each.
if (( jobs >= 3 )); then
  side_jobs=$(( jobs / 6 )); (( side_jobs >= 1 )) || side_jobs=1; (( side_jobs <= 3 )) || side_jobs=3
  main_jobs=$(( jobs - 2 * side_jobs ))
  beside=1
else
  side_jobs=$jobs main_jobs=$jobs beside=0
fi
warnings=${WARNINGS_AS_ERRORS:-OFF}
# shellcheck source=session-bus.sh
. "$here/scripts/session-bus.sh"

# The sanitizer builds hold just the core library and these tests, in folders of their own.
sanitized=(test_base_runtime_pieces_test test_base_deep_documents_test test_app_core_test test_downloads_jobs_test
  test_downloads_queue_test test_app_run_tracking_test test_servers_registry_test
  test_app_catalog_commands_test test_base_side_work_test)
# Unoptimised AddressSanitizer builds a third faster; ThreadSanitizer runs too slowly without -O1.
for kind in address thread; do
  level=-O1
  [[ $kind == address ]] && level=-O0
  # The thread sanitizer notes each fence in the libraries' headers, which it cannot follow.
  quiet=
  [[ $kind == thread ]] && quiet=-Wno-tsan
  cmake -S "$here" -B "$build/sanitize-$kind" -G Ninja -DCMAKE_BUILD_TYPE=None \
    -DVARUNO_BUILD_BENCH=OFF -DVARUNO_WARNINGS_AS_ERRORS="$warnings" \
    "-DCMAKE_CXX_FLAGS=$level -g1 -fno-omit-frame-pointer -fsanitize=$kind $quiet" >/dev/null
  cmake --build "$build/sanitize-$kind" -j "$jobs" --target "${sanitized[@]}"
done

(cd "$here/frontend" && npx vitest run --reporter=dot --minWorkers=1 --maxWorkers="$jobs")

run=$(mktemp -d)
# Every process the run starts carries this mark, whatever group or session it ends up in.
export VARUNO_TEST_RUN="$run"
# Java keeps a per-user folder in /tmp whatever TMPDIR says, with a file named after each JVM's
# process. The files of JVMs that are gone (the tests kill some) are stale, as Java itself judges
# them; the folder goes with the run once it is empty (Java makes it again when it needs it).
java_perf="/tmp/hsperfdata_$(id -un)"
# The parent of process $1, read with builtins.
parent_of() {
  local key value
  while read -r key value; do
    [[ $key == PPid: ]] && { echo "$value"; return; }
  done 2>/dev/null <"/proc/$1/status"
  echo 0
}
# Process $1 is this script's, or was left to the system (its parent ended): a process of someone
# else's that only names or works in the run's folder (a developer's tail, a shell looking at a
# failure) is neither.
ours_or_left() {
  local pid=$1 parent comm=
  parent=$(parent_of "$pid")
  read -r comm 2>/dev/null <"/proc/$parent/comm"
  [[ $parent == 1 || $comm == systemd ]] && return 0
  while (( pid > 1 )); do
    [[ $pid == "$$" ]] && return 0
    pid=$(parent_of "$pid")
  done
  return 1
}
# The command line of process $1, its words joined by spaces, in `command_line`; empty once the
# process is gone or ended.
read_command_line() {
  local words
  command_line=
  mapfile -d '' words 2>/dev/null <"/proc/$1/cmdline"
  (( ${#words[@]} )) && command_line="${words[*]}"
  return 0
}
# Is process $1 one the run started: its environment carries the run's mark, or it names the
# run's folder (a child a test gave an environment of its own). Builtins only, so the scan starts
# no process that it could find.
of_the_run() {
  local entries entry
  mapfile -d '' entries 2>/dev/null <"/proc/$1/environ"
  for entry in "${entries[@]}"; do [[ $entry == "VARUNO_TEST_RUN=$run" ]] && return 0; done
  mapfile -d '' entries 2>/dev/null <"/proc/$1/cmdline"
  for entry in "${entries[@]}"; do [[ $entry == *"$run"/* ]] && { ours_or_left "$1"; return; }; done
  return 1
}
# What a test started and is still there when the run ends: a stand-in in a process group or
# session of its own, which a terminal's Ctrl-C does not reach, would otherwise run on for its own
# limit. Those that work in the run's folder count too. Asked to end first, then killed.
end_left_processes() {
  local round path pid found=() left
  local -A picked
  for round in 1 2 3 4 5 6 7 8 9 10 11; do
    left=() picked=()
    for path in /proc/[0-9]*; do
      pid=${path#/proc/}
      [[ $pid == "$$" || $pid == "$BASHPID" ]] && continue
      of_the_run "$pid" && left+=("$pid") && picked[$pid]=1
    done
    while read -r path; do
      pid=${path#/proc/}
      pid=${pid%/cwd}
      [[ $pid != "$$" && -z ${picked[$pid]:-} ]] && ours_or_left "$pid" && left+=("$pid")
    done < <(find /proc/[0-9]*/cwd -maxdepth 0 \( -lname "$run" -o -lname "$run/*" \) 2>/dev/null)
    (( ${#left[@]} )) || break
    if (( round == 1 )); then
      # What is already on its way out (xvfb-run ends its server without waiting) is given a
      # moment before it counts as left; one gone meanwhile, or ended and not yet reaped (no
      # command line any more), is not named.
      local wait still command_line
      for wait in 1 2 3 4 5 6 7 8 9 10 11; do
        still=()
        for pid in "${left[@]}"; do
          read_command_line "$pid"
          [[ -n $command_line ]] && still+=("$pid")
        done
        left=("${still[@]}")
        (( ${#left[@]} && wait < 11 )) || break
        sleep 0.2
      done
      (( ${#left[@]} )) || break
      for pid in "${left[@]}"; do
        read_command_line "$pid"
        found+=("$pid ${command_line:0:120}")
      done
    fi
    if (( round < 11 )); then kill -TERM "${left[@]}" 2>/dev/null; else kill -KILL "${left[@]}" 2>/dev/null; fi
    sleep 0.3
  done
  if (( ${#found[@]} )); then
    echo "Ended what the run had left running:"
    printf '  %s\n' "${found[@]}"
  fi
}
clean_up() {
  set +e
  # The tools below carry no mark, so the scan never finds them.
  unset VARUNO_TEST_RUN
  end_left_processes
  # A test killed before its own unmount (a root run mounts a small file system under the run's
  # folder) leaves the mount: undo it, innermost first, so the folder can go.
  if [[ $(id -u) == 0 ]]; then
    awk -v root="$run/" 'index($2, root) == 1 { print $2 }' /proc/mounts | sort -r |
      while read -r point; do umount -l "$point"; done
  fi
  chmod -R u+rwx "$run" 2>/dev/null
  rm -rf "$run"
  if [[ -d $java_perf && ! -L $java_perf ]]; then
    for file in "$java_perf"/*; do
      name=${file##*/}
      [[ -f $file && $name =~ ^[0-9]+$ ]] && ! kill -0 "$name" 2>/dev/null && rm -f "$file"
    done
    rmdir "$java_perf" 2>/dev/null
  fi
  return 0
}
trap clean_up EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# The tests' own temporary folder: tests that run a child as another user need to reach it.
chmod 755 "$run"
mkdir -m 700 "$run/home" "$run/data" "$run/runtime"
mkdir -m 755 "$run/tmp"
write_session_bus_config "$run/bus"
cat > "$run/inner.sh" <<INNER
set -uo pipefail
export HOME="$run/home" XDG_DATA_HOME="$run/data" TMPDIR="$run/tmp"
. "$here/scripts/session-bus.sh"
if command -v gnome-keyring-daemon >/dev/null; then
  # The bus starts no other store, so a keyring that did not unlock leaves none.
  start_throwaway_keyring "$run/keyring" <<<varuno-test ||
    echo "The throw-away keyring did not start: the tests that need it fail."
  # Promised: a test that needs the keyring fails, not skips, when it does not answer.
  export VARUNO_TEST_KEYRING=1
fi
status=0
# Without address randomisation where allowed: ThreadSanitizer cannot map its shadow on some
# kernels otherwise.
fixed=()
if setarch "\$(uname -m)" -R true 2>/dev/null; then fixed=(setarch "\$(uname -m)" -R); fi
# The sanitizer runs go beside the main one; their output is shown after it.
sanitized_pass() {
  (cd "$build/sanitize-\$1" && "\${fixed[@]}" \
    ctest --output-on-failure -j "$side_jobs" -E '_NOT_BUILT|^frontend_command_contract' --timeout 600 >"$run/\$1.log" 2>&1
   echo \$? >"$run/\$1.status")
}
if (( $beside )); then
  for kind in address thread; do sanitized_pass "\$kind" & done
fi
(cd "$build" && ctest --output-on-failure -j "$main_jobs" --timeout 600) || status=1
wait
if (( ! $beside )); then
  for kind in address thread; do sanitized_pass "\$kind"; done
fi
for kind in address thread; do
  if [[ \$(cat "$run/\$kind.status") != 0 ]]; then
    echo "Under the \$kind sanitizer:"
    cat "$run/\$kind.log"
    status=1
  else
    echo "Under the \$kind sanitizer: \$(grep 'tests passed' "$run/\$kind.log")"
  fi
done
if [[ -n \$(ls -A "$run/tmp") ]]; then
  # Removed with the run's folder all the same; named so that the test can be mended.
  echo "Warning: tests left these behind in the temporary folder:"
  find "$run/tmp" -mindepth 1 -maxdepth 3 | head -40
fi
exit \$status
INNER
desktop_keyring=$(desktop_keyring_socket)
status=0
# A runtime folder of the run's own: the bus's services (the accessibility bus, settings) and the
# programs under test, the launcher's accessibility sockets included, keep their files there,
# not in the user's. The display's cookie stays in the run's folder too, however the run ends.
XDG_RUNTIME_DIR="$run/runtime" \
  xvfb-run -a -f "$run/Xauthority" -s "-screen 0 1600x1000x24" dbus-run-session --config-file="$run/bus/bus.conf" -- \
  bash "$run/inner.sh" || status=$?
# The run's keyring kept to its own folders: a desktop keyring's socket is where it was.
if [[ -n $desktop_keyring && $(desktop_keyring_socket) != "$desktop_keyring" ]]; then
  echo "The desktop keyring's control socket in $XDG_RUNTIME_DIR/keyring changed during the run."
  status=1
fi
exit "$status"
