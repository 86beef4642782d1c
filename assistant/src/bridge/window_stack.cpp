#include "bridge/window_stack.h"

#include <QGuiApplication>
#include <QWindow>

namespace {

bool IsDialogOf(const QWindow* candidate, const QWindow* window) {
    for (const QWindow* parent = candidate->transientParent(); parent != nullptr;
         parent = parent->transientParent()) {
        if (parent == window) {
            return true;
        }
    }
    return false;
}

// A minimised window is mapped again only when its minimised state is cleared (which keeps its
// maximised or full-screen state): raised or asked for the input as it is, it stays minimised,
// as Qt activates a window only once it is mapped.
void ShowIfMinimised(QWindow* window) {
    const Qt::WindowStates states = window->windowStates();
    if (states.testFlag(Qt::WindowMinimized)) {
        window->setWindowStates(states & ~Qt::WindowMinimized);
    }
}

}  // namespace

WindowStack::WindowStack(QObject* parent) : QObject(parent) {}

void WindowStack::bringForward(QWindow* window) const {
    if (window == nullptr) {
        return;
    }
    ShowIfMinimised(window);
    window->raise();
    QWindow* takesInput = window;
    for (QWindow* other : QGuiApplication::topLevelWindows()) {
        if (other == window || !other->isVisible()) {
            continue;
        }
        const bool dialog = IsDialogOf(other, window);
        if (dialog || other->flags().testFlag(Qt::WindowStaysOnTopHint)) {
            other->raise();
        }
        if (dialog && other->modality() != Qt::NonModal) {
            takesInput = other;
        }
    }
    takesInput->requestActivate();
}
