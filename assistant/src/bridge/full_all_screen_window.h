#pragma once

#include <QQuickWindow>

// A QML window that covers the whole virtual desktop (every screen) when it is made.
class FullAllScreenWindow : public QQuickWindow {
    Q_OBJECT

public:
    explicit FullAllScreenWindow(QWindow* parent = nullptr);
};
