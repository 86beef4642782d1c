# shellcheck shell=bash
# The pen simulator's dongles for the service, when VELLIX_PEN_SIM_DIR names the simulator's folder
# (docs/pen_simulator.md). Sourced by scripts/run.

# The build targets the simulator needs beside what running needs; none without its folder.
pen_simulator_targets() {
    [ -z "${VELLIX_PEN_SIM_DIR:-}" ] || echo vellix-pen-sim vellix_fake_hidapi
}

# Appends to the array service_environment what lets the service meet the simulator's dongles
# instead of the machine's: the stand-in hidapi library first on its library path, the simulator's
# folder, and the device-event socket in that folder, which the service makes as the folder's
# owner, so that the owner's simulator plugs its dongles there. Says so on standard output; ends
# the script when the folder is not there.
hand_pen_simulator_to_service() {
    [ -n "${VELLIX_PEN_SIM_DIR:-}" ] || return 0
    if [ ! -d "$VELLIX_PEN_SIM_DIR" ]; then
        echo "VELLIX_PEN_SIM_DIR names no folder: make it first, as the simulator's user" \
            "(mkdir -p -m 700 $VELLIX_PEN_SIM_DIR)" >&2
        exit 1
    fi
    local events="${VORN_DEVICE_EVENT_SOCKET:-$VELLIX_PEN_SIM_DIR/device-events}"
    service_environment+=("VELLIX_PEN_SIM_DIR=$VELLIX_PEN_SIM_DIR"
        "VORN_DEVICE_EVENT_SOCKET=$events"
        "LD_LIBRARY_PATH=$build/tools/pen_simulator/fake_hidapi${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}")
    echo "VellixService plays with the pen simulator's dongles: start" \
        "$build/tools/pen_simulator/vellix-pen-sim with VELLIX_PEN_SIM_DIR=$VELLIX_PEN_SIM_DIR" \
        "and VORN_DEVICE_EVENT_SOCKET=$events"
}
