.pragma library

// FE.connectFrom tells the pen model: 0 and 2 are QX2, 1 and 3 are QX1.
function isQx1(connectFrom) {
    return connectFrom === 1 || connectFrom === 3
}

function label(connectFrom) {
    return isQx1(connectFrom) ? "VellixQX1" : "VellixQX2"
}
