// Runs the canvas build of lottie-web inside QML: the player expects a browser, so this file gives
// it the few browser objects it touches (a document that makes off-screen canvases, a navigator,
// a window) and loads it as a CommonJS module. Each player instance has its own copy.

// A 2D context that draws nowhere, for the off-screen canvases the player makes for effects and
// text measuring that this project's animations do not use.
function NowhereContext(canvas) {
    this.canvas = canvas
}
["save", "restore", "beginPath", "closePath", "moveTo", "lineTo", "bezierCurveTo", "rect",
 "fill", "stroke", "clip", "fillRect", "clearRect", "strokeRect", "setTransform", "transform",
 "translate", "scale", "rotate", "drawImage", "fillText", "setLineDash"].forEach(function(name) {
    NowhereContext.prototype[name] = function() {}
})
NowhereContext.prototype.measureText = function(text) {
    return { width: String(text).length * 8 }
}
NowhereContext.prototype.getImageData = function(x, y, w, h) {
    return { data: new Uint8ClampedArray(w * h * 4) }
}
NowhereContext.prototype.putImageData = function() {}

function NowhereElement(tag) {
    this.tagName = tag
    this.style = {}
    this.width = 0
    this.height = 0
    this.children = []
}
NowhereElement.prototype.getContext = function() {
    return new NowhereContext(this)
}
NowhereElement.prototype.setAttribute = function() {}
NowhereElement.prototype.appendChild = function(child) {
    this.children.push(child)
}

var document = {
    readyState: "loading",
    body: null,
    createElement: function(tag) { return new NowhereElement(tag) },
    createElementNS: function(ns, tag) { return new NowhereElement(tag) },
    getElementsByTagName: function() { return [] },
    getElementsByClassName: function() { return [] },
    querySelectorAll: function() { return [] }
}
var navigator = { userAgent: "QtQuick" }
var window = {
    devicePixelRatio: 1,
    location: { origin: "", pathname: "" },
    requestAnimationFrame: function() {}
}

// Timers the player asks for once loaded (its "loaded" events); they run on QML Timers made under
// the player's item. The player's page scan (an interval that looks for tagged DOM elements) has
// nothing to find here and is never started.
var timerParent = null
function setTimeout(callback, delay) {
    if (timerParent === null)
        return 0
    var timer = Qt.createQmlObject("import QtQuick 2.9; Timer {}", timerParent, "lottieTimeout")
    timer.interval = Math.max(0, delay || 0)
    timer.triggered.connect(function() {
        timer.destroy()
        callback()
    })
    timer.start()
    return timer
}
function clearTimeout(timer) {
    if (timer)
        timer.destroy()
}
function setInterval() {
    return 0
}
function clearInterval() {}

var module = { exports: {} }
var exports = module.exports
Qt.include("lottie_canvas.min.js")
var lottie = module.exports

// Loads the animation data into a player that draws on `context` (a QML Context2D), with the
// player's frames driven from outside. Returns the animation, or null with the reason logged.
function load(parentItem, context, data, fillMode) {
    timerParent = parentItem
    if (!lottie || typeof lottie.loadAnimation !== "function") {
        console.warn("lottie player did not load")
        return null
    }
    var aspect = fillMode === "stretch" ? "none" : "xMidYMid meet"
    return lottie.loadAnimation({
        renderer: "canvas",
        loop: false,
        autoplay: false,
        animationData: data,
        rendererSettings: { context: context, clearCanvas: true, preserveAspectRatio: aspect }
    })
}
