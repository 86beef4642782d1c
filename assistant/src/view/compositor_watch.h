#pragma once

#include <QObject>
#include <memory>

struct _XDisplay;
class QSocketNotifier;

// Whether a compositing manager runs on the default screen of an X connection: a client owns the
// selection _NET_WM_CM_S<screen>. The owner's changes are watched through XFixes, so that a
// manager that starts or ends later is seen; each change emits changed.
class CompositorWatch : public QObject {
    Q_OBJECT
public:
    // `display` stays the caller's; its events are read here from then on.
    explicit CompositorWatch(_XDisplay* display, QObject* parent = nullptr);
    ~CompositorWatch() override;

    bool Running() const { return running_; }

signals:
    void changed(bool running);

private:
    void ReadEvents();
    bool AskOwner() const;

    _XDisplay* display_;
    unsigned long selection_ = 0;
    int fixesEventBase_ = -1;
    bool running_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
};
