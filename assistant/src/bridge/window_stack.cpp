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

}  // namespace

WindowStack::WindowStack(QObject* parent) : QObject(parent) {}

void WindowStack::bringForward(QWindow* window) const {
    if (window == nullptr) {
        return;
    }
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
