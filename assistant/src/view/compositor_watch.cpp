/*
 * Tracks whether some client owns the compositing manager selection of the default screen. The
 * constructor subscribes to owner changes and records the present state; a socket notifier on the
 * X connection then calls ReadEvents, which emits changed only when the answer differs from
 * running_.
 */
#include "view/compositor_watch.h"

#include <QSocketNotifier>
#include <string>

// Last: their macros (Status, None, Bool) clash with names in Qt's headers.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

CompositorWatch::CompositorWatch(_XDisplay* display, QObject* parent)
    : QObject(parent), display_(display) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display_));
    selection_ = XInternAtom(display_, name.c_str(), False);
    int errorBase = 0;
    if (XFixesQueryExtension(display_, &fixesEventBase_, &errorBase)) {
        XFixesSelectSelectionInput(display_, DefaultRootWindow(display_), selection_,
                                   XFixesSetSelectionOwnerNotifyMask |
                                       XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
        notifier_ =
            std::make_unique<QSocketNotifier>(ConnectionNumber(display_), QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, &CompositorWatch::ReadEvents);
    } else {
        fixesEventBase_ = -1;  // no watch: the owner is asked at each look only
    }
    // Asked after the events were requested, so that no owner change falls between this first
    // answer and the start of the watch.
    running_ = AskOwner();
}

CompositorWatch::~CompositorWatch() = default;

bool CompositorWatch::AskOwner() const {
    return XGetSelectionOwner(display_, selection_) != None;
}

void CompositorWatch::ReadEvents() {
    bool ownerChanged = false;
    // Empties the whole queue: Xlib may take several events from the socket in one read, and the
    // notifier does not fire for those already in memory.
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        ownerChanged = ownerChanged || event.type == fixesEventBase_ + XFixesSelectionNotify;
    }
    if (!ownerChanged) {
        return;
    }
    const bool running = AskOwner();
    // A selection passing straight from one manager to another changes the owner but not the
    // answer, so nothing is emitted.
    if (running != running_) {
        running_ = running;
        emit changed(running_);
    }
}
