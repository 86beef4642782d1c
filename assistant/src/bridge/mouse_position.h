#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QTimer>

class QWindow;

// The cursor's global position for QML, polled every 16 ms; each axis is told only when it moved.
// Declared inside a window, it polls only while that window is shown (and reads the position at
// once when it appears), so a hidden air-mouse ring costs no CPU. Outside a window it always polls.
class MousePosition : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(int x READ x NOTIFY xChanged)
    Q_PROPERTY(int y READ y NOTIFY yChanged)

public:
    static constexpr int kPollMs = 16;

    explicit MousePosition(QObject* parent = nullptr);
    ~MousePosition() override;

    int x() const { return x_; }
    int y() const { return y_; }
    bool polling() const { return timer_.isActive(); }

    void classBegin() override {}
    // The parent is known only now: follow the window it lives in, if any.
    void componentComplete() override;

signals:
    void xChanged(int v);
    void yChanged(int v);

public slots:
    void onTimer();

private:
    static QWindow* EnclosingWindow(QObject* object);
    void SetPolling(bool on);

    QTimer timer_;
    int x_ = 0;
    int y_ = 0;
};
