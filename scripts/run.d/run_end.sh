# shellcheck shell=bash
# The end of a run: whatever scripts/run started is ended before it exits. Sourced by scripts/run.

# Whether this script leads its process group, as a command typed in a terminal does. Only then is
# the group the run's own: started from another program without a group of its own, the group is
# the caller's, which is not ours to end.
leads_process_group() {
    local fields
    read_process_fields "$$" && [ "${fields[2]}" = "$$" ]
}

# Sets the array fields to the fields of /proc/<pid>/stat after the program's name (state, parent,
# process group, ...); fails for a process that is gone.
read_process_fields() {
    local stat
    read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
    read -r -a fields <<<"${stat##*) }"
}

# Sets the array left_running to the processes of the run still running (zombies do not count):
# the pids given, their descendants and, where the script leads its process group, the group's
# other members.
find_left_running() {
    local -A parent_of=() group_of=() wanted=()
    local path pid fields grown=yes
    for path in /proc/[0-9]*; do
        pid=${path#/proc/}
        if [ "$pid" != "$$" ] && read_process_fields "$pid" && [ "${fields[0]}" != Z ]; then
            parent_of[$pid]=${fields[1]}
            group_of[$pid]=${fields[2]}
        fi
    done
    for pid in "$@"; do
        [ -z "$pid" ] || [ -z "${parent_of[$pid]:-}" ] || wanted[$pid]=yes
    done
    while [ -n "$grown" ]; do
        grown=""
        for pid in "${!parent_of[@]}"; do
            if [ -z "${wanted[$pid]:-}" ] && [ -n "${wanted[${parent_of[$pid]}]:-}" ]; then
                wanted[$pid]=yes
                grown=yes
            fi
        done
    done
    if [ -n "$run_leads_group" ]; then
        for pid in "${!group_of[@]}"; do
            [ "${group_of[$pid]}" != "$$" ] || wanted[$pid]=yes
        done
    fi
    left_running=("${!wanted[@]}")
}

# Ends the processes of the run (see find_left_running; the pids given are the programs it started
# in the background): TERM to each, also to one that shows up meanwhile (a process they start, or
# one their end leaves to the system), then KILL to what is left after 5 s. Sets killed_count to
# the number of processes that needed KILL.
end_run_processes() {
    trap '' INT TERM HUP
    # The shell would report each of its jobs that a signal ends, a line of noise apiece.
    disown -a
    local -A signalled=()
    local pid deadline=$((SECONDS + 5))
    find_left_running "$@"
    while [ "${#left_running[@]}" -gt 0 ] && [ "$SECONDS" -lt "$deadline" ]; do
        for pid in "${left_running[@]}"; do
            [ -n "${signalled[$pid]:-}" ] || kill -TERM "$pid" 2>/dev/null || true
            signalled[$pid]=yes
        done
        sleep 0.1
        find_left_running "$@" "${!signalled[@]}"
    done
    killed_count=${#left_running[@]}
    [ "$killed_count" -eq 0 ] || kill -KILL "${left_running[@]}" 2>/dev/null || true
}
