#include "screen_pictures.h"

#include <QFileInfo>
#include <QImageReader>

ScreenPictures::ScreenPictures() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage ScreenPictures::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    // Read in the format its name says: a reader that detects formats asks every plug-in first.
    QImageReader reader(QStringLiteral(":/image/") + id, QFileInfo(id).suffix().toLatin1());
    reader.setAutoDetectImageFormat(false);
    if (requestedSize.width() > 0 && requestedSize.height() > 0) {
        reader.setScaledSize(reader.size().scaled(requestedSize, Qt::KeepAspectRatio));
    }
    const QImage picture = reader.read();
    if (size != nullptr) {
        *size = picture.size();
    }
    return picture;
}
