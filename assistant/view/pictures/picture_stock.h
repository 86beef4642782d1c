#pragma once

#include <QCoreApplication>
#include <QImage>
#include <QString>
#include <QStringList>
#include <map>
#include <mutex>
#include <optional>

#include "vorn/thread/background_result.h"

// Pictures decoded ahead on a thread of its own, for a window that will ask for them while the
// program starts: the decoding then runs beside the framework's and Qt's start instead of on the
// GUI thread while the window is made. Each picture is handed out once, by Take.
class PictureStock {
public:
    // Starts decoding the named pictures (names as in image://pictures/<name>); without a thread
    // to spare, the first Take decodes them. The thread never outlives the stock. The application
    // object must exist first: Qt's image reader looks its plug-ins up through the library paths,
    // and making the application object resets those without Qt's lock.
    PictureStock(const QCoreApplication& madeFirst, QStringList names);
    PictureStock(const PictureStock&) = delete;
    PictureStock& operator=(const PictureStock&) = delete;

    // The decoded picture of that name, removed from the stock; nothing when the stock never had
    // it or has handed it out (the name is then noted as missed). The first call waits until the
    // pictures are decoded.
    std::optional<QImage> Take(const QString& name);

    // Lets the pictures nobody took go; their names are returned, for the log.
    QStringList DropRest();
    // The names asked for that the stock did not have, in the order asked.
    QStringList Missed();

private:
    using Pictures = std::map<QString, QImage>;

    std::mutex mutex_;
    Vorn::BackgroundResult<Pictures> decoding_;
    QStringList missed_;
};
