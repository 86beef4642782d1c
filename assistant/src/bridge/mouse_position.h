#pragma once

#include <QObject>
#include <QTimer>

// The cursor's global position for QML, polled every 16 ms; each axis is told only when it moved.
class MousePosition : public QObject {
    Q_OBJECT
    Q_PROPERTY(int x READ x NOTIFY xChanged)
    Q_PROPERTY(int y READ y NOTIFY yChanged)

public:
    static constexpr int kPollMs = 16;

    explicit MousePosition(QObject* parent = nullptr);
    ~MousePosition() override;

    int x() const { return x_; }
    int y() const { return y_; }

signals:
    void xChanged(int v);
    void yChanged(int v);

public slots:
    void onTimer();

private:
    QTimer timer_;
    int x_ = 0;
    int y_ = 0;
};
