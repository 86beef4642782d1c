#pragma once

#include <QObject>

class QWindow;

// Brings one of the program's windows forward, shown again when it was minimised, and keeps above
// it what belongs there. Without a window manager the X server stacks windows only in the order
// they are raised: a main window raised over its own dialog hides it (a modal one keeps the
// input, so the main window then ignores every click), and it hides the windows that ask to stay
// on top. So after the window, each shown window that is its dialog (transient for it, or for one
// of its dialogs) or that stays on top is raised again, in the order the program made them; the
// input goes to the last of the window's modal dialogs, else to the window. A window manager keeps
// dialogs and windows that stay on top above by itself; the raises are then requests it orders as
// it always does.
class WindowStack : public QObject {
    Q_OBJECT
public:
    explicit WindowStack(QObject* parent = nullptr);

    Q_INVOKABLE void bringForward(QWindow* window) const;
};
