#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QFileDialog;
class QWindow;

// The file picker the settings page offers for a press that opens an application: the desktop's
// own file dialog where its platform theme has one, else Qt's widget-based one, in Chinese,
// window-modal over the window that asks and centred over it, starting in the desktop folder
// (DesktopFolderOrHome). The dialog is made when it is opened and goes when it closes, so that
// neither it nor its folder watcher costs anything before or after. Needs a QApplication.
class ApplicationPicker : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(
        QStringList nameFilters READ nameFilters WRITE setNameFilters NOTIFY nameFiltersChanged)
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)

public:
    // The picker's size: the whole of its columns and the folder tree beside them, inside the
    // main window's 880 x 560 panel.
    static constexpr int kWidth = 720;
    static constexpr int kHeight = 460;

    explicit ApplicationPicker(QObject* parent = nullptr);
    ~ApplicationPicker() override;

    QString title() const { return title_; }
    void setTitle(const QString& title);
    QStringList nameFilters() const { return nameFilters_; }
    void setNameFilters(const QStringList& filters);
    bool visible() const { return dialog_ != nullptr; }

    // Shows the picker over `over` (a window; null: centred on the screen). While it shows, a
    // second call only brings it forward.
    Q_INVOKABLE void open(QObject* over);
    // Closes it as the user's cancel does.
    Q_INVOKABLE void close();

signals:
    void titleChanged();
    void nameFiltersChanged();
    void visibleChanged();
    // The chosen file's local path.
    void accepted(QString path);
    void rejected();

private:
    QFileDialog* MakeDialog();

    QString title_;
    QStringList nameFilters_;
    QFileDialog* dialog_ = nullptr;  // while it shows; it deletes itself after it closes
};
