# shellcheck shell=bash
# The desktop scripts/run was started from, for the service and the assistant. Sourced by scripts/run.

# The desktop's user: the one who called sudo when run as root through sudo, else the caller.
desktop_user() {
    if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
        echo "$SUDO_USER"
    else
        id -un
    fi
}

# The desktop's X authority file: this terminal's, else the desktop user's default one.
desktop_xauthority() {
    echo "${XAUTHORITY:-$(getent passwd "$(desktop_user)" | cut -d: -f6)/.Xauthority}"
}

# True when logind's active session on seat0 is an X11 or Wayland one: the service then finds the
# desktop through that session by itself (the same question it asks logind); without one (a
# minimal desktop, a container, a remote display) it finds none.
logind_reports_graphical_session() {
    local session type
    session=$(loginctl show-seat seat0 -p ActiveSession --value 2>/dev/null) || return 1
    [ -n "$session" ] || return 1
    type=$(loginctl show-session "$session" -p Type --value 2>/dev/null) || return 1
    [ "$type" = x11 ] || [ "$type" = wayland ]
}

# Appends to the array service_environment what hands this desktop (its display, authority file
# and user) to the service, when there is a desktop, logind reports no graphical session and the
# caller named no display of their own. Says so on standard output.
hand_desktop_to_service() {
    [ -n "${DISPLAY:-}" ] && [ -z "${VORN_DESKTOP_DISPLAY+set}" ] || return 0
    logind_reports_graphical_session && return 0
    local user
    user=$(desktop_user)
    service_environment+=("VORN_DESKTOP_DISPLAY=$DISPLAY" "XAUTHORITY=$(desktop_xauthority)"
        "VORN_SESSION_UID=$(id -u "$user")")
    echo "logind reports no graphical session: VellixService uses this desktop" \
        "(display $DISPLAY, user $user)"
}

# Executes a command as the desktop's user in place of the calling shell, so that the pid of a
# background job started with it is the command's own and a signal to it reaches the command:
# call it as a background job (&). As the caller where that is the desktop's user, else with the
# user's ids, groups and home through setpriv, which executes the command in its own place too.
exec_as_desktop_user() {
    local user home shell
    user=$(desktop_user)
    if [ "$user" = "$(id -un)" ]; then
        exec "$@"
    fi
    home=$(getent passwd "$user" | cut -d: -f6)
    shell=$(getent passwd "$user" | cut -d: -f7)
    exec setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --init-groups -- \
        env HOME="$home" USER="$user" LOGNAME="$user" SHELL="$shell" "$@"
}

# Starts VellixAssistant ($1) in the background with its main window, on this desktop and as the
# desktop's user, with a session bus (session_bus.sh); sets assistant_pid, which scripts/run ends
# it by.
# shellcheck disable=SC2034
start_assistant() {
    local program=$1
    assistant_environment=("DISPLAY=$DISPLAY" "XAUTHORITY=$(desktop_xauthority)")
    hand_session_bus_to_assistant
    exec_as_desktop_user env "${assistant_environment[@]}" "$program" --mainwindow &
    assistant_pid=$!
}
