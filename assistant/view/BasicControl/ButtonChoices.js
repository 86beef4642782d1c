.pragma library

// The press lists of the QX1 pen arrive with the service's numbering: entry i is the service's
// option i, empty where the service has none. The drop-downs show only the named entries, so a
// position in a drop-down and the service's number differ once an entry is left out.

// The named entries in order, each with the service's number.
function entries(options) {
    var shown = []
    for (var i = 0; options && i < options.length; ++i) {
        if (options[i] !== undefined && options[i] !== null && String(options[i]).length > 0)
            shown.push({ "text": String(options[i]), "index": i })
    }
    return shown
}

// The drop-down position of the service's number, or -1 when no shown entry has it.
function positionOf(shown, serviceIndex) {
    for (var i = 0; i < shown.length; ++i) {
        if (shown[i].index === serviceIndex)
            return i
    }
    return -1
}

// An entry that lets the user pick an application.
function opensApplication(text) {
    return String(text).indexOf("打开") === 0
}
