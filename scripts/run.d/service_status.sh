# shellcheck shell=bash disable=SC2154
# Whether the service that scripts/run started answers, and what to tell when it does not.
# Sourced by scripts/run, which sets build.

readonly discovery_key='Software\Vorn\Rpc\VellixService'

# The port of the service with pid $1 from its discovery record (the machine's hive for a service
# of root, else the user's), as any local program finds it; fails while there is none.
service_port() {
    local pid=$1 hive recorded
    for hive in HKLM HKCU; do
        recorded=$("$build/framework/linux/registry/vorn-reg" get "$hive\\$discovery_key" pid \
            2>/dev/null) || continue
        if [ "$recorded" = "$pid" ]; then
            "$build/framework/linux/registry/vorn-reg" get "$hive\\$discovery_key" port 2>/dev/null
            return
        fi
    done
    return 1
}

# True when an HTTP request to the port gets any answer.
port_answers() {
    curl --silent --output /dev/null --max-time 2 --noproxy '*' "http://127.0.0.1:$1/"
}

# The log file of the service with pid $1: the one it holds open, else the one named after its pid
# in the log folder its data folder has by default (root's below PROGRAMDATA, else below APPDATA).
service_log_file() {
    local pid=$1 fd target base log
    for fd in /proc/"$pid"/fd/*; do
        target=$(readlink "$fd" 2>/dev/null) || continue
        case "$target" in */VellixService_*_"$pid"_*.log) echo "$target"; return ;; esac
    done
    if [ "$(id -u)" -eq 0 ]; then
        base="${PROGRAMDATA:-/var/lib}"
    else
        base="${APPDATA:-${XDG_CONFIG_HOME:-$HOME/.config}}"
    fi
    for log in "$base"/tavik/VellixService/log/VellixService_*_"$pid"_*.log; do
        [ -f "$log" ] && echo "$log" && return
    done
    return 0
}

# The errors in the log of the service with pid $1 and the log's last lines, on standard error.
show_log_tail() {
    local log errors
    log=$(service_log_file "$1")
    if [ -z "$log" ]; then
        echo "It wrote no log; what it printed is above." >&2
        return
    fi
    errors=$(grep -E '^[^ ]+ [^ ]+ (ERROR|FATAL) ' "$log" | tail -n 10 || true)
    if [ -n "$errors" ]; then
        echo "The errors in its log, $log:" >&2
        sed 's/^/    /' <<<"$errors" >&2
    fi
    echo "The last lines of its log, $log:" >&2
    tail -n 10 "$log" | sed 's/^/    /' >&2
}

# Waits until the service with pid $1 answers on the port of its discovery record, then prints
# the ready line. Returns 1 when the service ended before, and 2 when it has not answered within
# VORN_RUN_WAIT_SECONDS (30) seconds: that is told with the log's last lines, and it is stopped.
await_service() {
    local pid=$1 port log
    local deadline=$((SECONDS + ${VORN_RUN_WAIT_SECONDS:-30}))
    while kill -0 "$pid" 2>/dev/null; do
        if port=$(service_port "$pid") && port_answers "$port"; then
            log=$(service_log_file "$pid")
            echo "VellixService is ready on port $port; its log is in ${log%/*}." \
                "Stop it with Ctrl+C or kill $pid."
            return 0
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "VellixService did not answer within ${VORN_RUN_WAIT_SECONDS:-30} s;" \
                "stopping it." >&2
            show_log_tail "$pid"
            kill -TERM "$pid" 2>/dev/null || true
            return 2
        fi
        sleep 0.1
    done
    return 1
}

# Tells that the service with pid $1 ended with status $2 before it answered.
report_failed_start() {
    local reason=""
    case "$2" in
        64) reason=" (its command line could not be processed)" ;;
        69) reason=" (its start failed)" ;;
        75) reason=" (another VellixService is running)" ;;
    esac
    echo "VellixService could not start: it ended with exit status $2$reason." >&2
    show_log_tail "$1"
}
