# shellcheck shell=bash
# The session bus scripts/run hands the assistant. Sourced by scripts/run after desktop.sh.
#
# The assistant's toolkit connects to a session bus. Where its environment names none (under sudo,
# or in a terminal of a desktop that runs no bus), the bus library launches one through
# dbus-launch, and that bus detaches itself from the run: it outlives Ctrl+C. So the assistant is
# always handed a bus: the caller's own, else the desktop user's own, else a private one that this
# run starts as the desktop user and ends.

# The pid and address of the private bus this run started; empty when it started none.
private_bus_pid=""
private_bus_address=""

# The desktop user's runtime folder when it holds a socket of that user's own as its bus: the
# caller's XDG_RUNTIME_DIR when the caller is that user, else /run/user/<uid>.
user_runtime_folder_with_bus() {
    local uid=$1 folder=/run/user/$1
    if [ "$uid" = "$(id -u)" ] && [ -n "${XDG_RUNTIME_DIR:-}" ]; then
        folder=$XDG_RUNTIME_DIR
    fi
    [ -S "$folder/bus" ] && [ "$(stat -c %u "$folder/bus")" = "$uid" ] || return 1
    echo "$folder"
}

# Starts a session bus of the desktop user's for this run and sets private_bus_address; fails,
# saying why on standard error, when none answered within 5 s.
start_private_bus() {
    local address_file
    address_file=$(mktemp)
    exec_as_desktop_user dbus-daemon --session --nofork --nopidfile --print-address=1 \
        >"$address_file" 2>/dev/null &
    private_bus_pid=$!
    private_bus_address=""
    local deadline=$((SECONDS + 5))
    while [ -z "$private_bus_address" ] && [ "$SECONDS" -lt "$deadline" ] &&
        kill -0 "$private_bus_pid" 2>/dev/null; do
        sleep 0.05
        read -r private_bus_address <"$address_file" || true
    done
    rm -f "$address_file"
    if [ -z "$private_bus_address" ]; then
        echo "No session bus could be started for the assistant (dbus-daemon)." >&2
        return 1
    fi
}

# Appends to the array assistant_environment the session bus (and runtime folder) the assistant
# gets, starting a private bus where the desktop user has none.
hand_session_bus_to_assistant() {
    local user uid folder
    user=$(desktop_user)
    uid=$(id -u "$user")
    if [ "$user" = "$(id -un)" ] && [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
        return 0  # the caller's own bus, which the assistant inherits
    fi
    if folder=$(user_runtime_folder_with_bus "$uid"); then
        assistant_environment+=("XDG_RUNTIME_DIR=$folder"
            "DBUS_SESSION_BUS_ADDRESS=unix:path=$folder/bus")
        return 0
    fi
    # Without one, an address no bus listens on: the assistant runs without a bus rather than
    # launch one.
    start_private_bus || private_bus_address="unix:path=/nonexistent/vellix-no-session-bus"
    assistant_environment+=("DBUS_SESSION_BUS_ADDRESS=$private_bus_address")
}
