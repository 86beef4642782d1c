#pragma once

#include <QObject>

class QScreen;

// The primary screen's size for QML, followed when another screen becomes the primary one.
class ScreenUtils : public QObject {
    Q_OBJECT
    Q_PROPERTY(int desktopWidth READ desktopWidth NOTIFY widthChanged)
    Q_PROPERTY(int desktopHeight READ desktopHeight NOTIFY heightChanged)

public:
    explicit ScreenUtils(QObject* parent = nullptr);

    int desktopWidth() const { return width_; }
    int desktopHeight() const { return height_; }

signals:
    void widthChanged(int width);
    void heightChanged(int height);

public slots:
    void onScreenChanged(QScreen* screen);

private:
    int width_ = 0;
    int height_ = 0;
};
