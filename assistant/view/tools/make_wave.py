#!/usr/bin/env python3
"""Writes the voice overlay's wave animation (Lottie-files/Line-wave-concept1.json): three thin
lines whose sine-shaped paths swell and settle in a two-second loop."""
import json
import math
import os

WIDTH, HEIGHT, RATE, FRAMES = 360, 50, 30, 60
POINTS = 13


def wave_path(amplitude, phase):
    """A smooth open path across the width: cubic tangents of a sampled sine."""
    step = WIDTH / (POINTS - 1)
    vertices, tangents = [], []
    for n in range(POINTS):
        x = n * step
        angle = 2 * math.pi * n / (POINTS - 1) * 2 + phase
        # Fade the swing towards both ends so the lines meet the panel's edges flat.
        envelope = math.sin(math.pi * n / (POINTS - 1))
        vertices.append([round(x, 2), round(HEIGHT / 2 + amplitude * envelope * math.sin(angle), 2)])
        slope = amplitude * envelope * math.cos(angle) * (4 * math.pi / WIDTH)
        tangents.append([round(step / 3, 2), round(slope * step / 3, 2)])
    return {
        "c": False,
        "v": vertices,
        "i": [[-t[0], -t[1]] for t in tangents],
        "o": tangents,
    }


def line_layer(index, color, phase, amplitudes):
    keys = []
    for n, amplitude in enumerate(amplitudes):
        key = {"t": n * FRAMES // (len(amplitudes) - 1), "s": [wave_path(amplitude, phase + n * math.pi / 2)]}
        if n < len(amplitudes) - 1:
            key["i"] = {"x": 0.45, "y": 1}
            key["o"] = {"x": 0.55, "y": 0}
        keys.append(key)
    still = lambda value: {"a": 0, "k": value}
    return {
        "ddd": 0, "ind": index, "ty": 4, "nm": "line %d" % index, "sr": 1,
        "ks": {"o": still(100), "r": still(0), "p": still([0, 0, 0]), "a": still([0, 0, 0]),
               "s": still([100, 100, 100])},
        "ao": 0, "ip": 0, "op": FRAMES, "st": 0, "bm": 0,
        "shapes": [{
            "ty": "gr", "nm": "wave",
            "it": [
                {"ty": "sh", "nm": "path", "ks": {"a": 1, "k": keys}},
                {"ty": "st", "nm": "stroke", "c": still(color), "o": still(100), "w": still(2),
                 "lc": 2, "lj": 2, "ml": 4},
                {"ty": "tr", "p": still([0, 0]), "a": still([0, 0]), "s": still([100, 100]),
                 "r": still(0), "o": still(100), "sk": still(0), "sa": still(0)},
            ],
        }],
    }


def main():
    layers = [
        line_layer(1, [0.11, 0.44, 0.95, 1], 0.0, [6, 18, 8, 16, 6]),
        line_layer(2, [0.30, 0.80, 1.00, 1], 1.3, [10, 6, 20, 8, 10]),
        line_layer(3, [0.62, 0.45, 1.00, 1], 2.6, [14, 10, 6, 18, 14]),
    ]
    animation = {"v": "5.7.0", "fr": RATE, "ip": 0, "op": FRAMES, "w": WIDTH, "h": HEIGHT,
                 "nm": "Line wave", "ddd": 0, "assets": [], "layers": layers}
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "Lottie-files", "Line-wave-concept1.json"), "w") as out:
        json.dump(animation, out, separators=(",", ":"))
        out.write("\n")


if __name__ == "__main__":
    main()
