# Sourced by run.sh and test.sh: a private D-Bus session whose bus starts every service the
# system lists except a secret store, so a keyring is only ever the throw-away one test.sh
# unlocked itself (run.sh starts none). A failed unlock then leaves no store at all, never a
# password prompt nobody can see on the Xvfb display.

# Writes "$1/bus.conf" and the services folder it names.
write_session_bus_config() {
  local folder=$1 dir file listen=$1
  # A socket's path has room for about a hundred bytes: a long folder gives it /tmp, as the
  # system's own session configuration does.
  (( ${#listen} <= 80 )) || listen=/tmp
  mkdir -p "$folder/services"
  for dir in /usr/local/share/dbus-1/services /usr/share/dbus-1/services; do
    [[ -d $dir ]] || continue
    for file in "$dir"/*.service; do
      [[ -f $file ]] || continue
      grep -qiE 'gnome-keyring|org\.freedesktop\.(impl\.portal\.)?secret' "$file" && continue
      [[ -e $folder/services/${file##*/} ]] || ln -s "$file" "$folder/services/${file##*/}"
    done
  done
  cat >"$folder/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=$listen</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$folder/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
}

# Starts an unlocked throw-away keyring with its own runtime folder "$1/runtime" (mode 0700), so
# a desktop keyring's control socket in the user's own runtime folder is never touched; the
# password is read from standard input. Succeeds only when the daemon answered.
start_throwaway_keyring() {
  local folder=$1 out
  command -v gnome-keyring-daemon >/dev/null || return 1
  mkdir -p -m 700 "$folder/runtime"
  out=$(XDG_DATA_HOME="$folder" XDG_RUNTIME_DIR="$folder/runtime" \
    gnome-keyring-daemon --unlock --components=secrets 2>/dev/null) || return 1
  eval "$out"
  # Started is not enough: the store must own its name on this bus.
  local tries
  for tries in 1 2 3 4 5 6 7 8 9 10; do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
      grep -q 'boolean true' && return 0
    sleep 0.2
  done
  return 1
}

# The identity of a desktop keyring's control socket, or nothing when there is none.
desktop_keyring_socket() {
  local socket=${XDG_RUNTIME_DIR:-}/keyring/control
  [[ -n ${XDG_RUNTIME_DIR:-} && -S $socket ]] && stat -c '%d:%i' "$socket"
  return 0
}
