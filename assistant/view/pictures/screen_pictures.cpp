#include "screen_pictures.h"

#include <QFileInfo>
#include <QImageReader>

#include "picture_stock.h"

ScreenPictures::ScreenPictures(std::weak_ptr<PictureStock> stock)
    : QQuickImageProvider(QQuickImageProvider::Image), stock_(std::move(stock)) {}

QImage ScreenPictures::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    const bool ownSize = requestedSize.width() <= 0 || requestedSize.height() <= 0;
    const std::shared_ptr<PictureStock> stock = ownSize ? stock_.lock() : nullptr;
    std::optional<QImage> stocked = stock != nullptr ? stock->Take(id) : std::nullopt;
    const QImage picture = stocked ? std::move(*stocked) : Read(id, requestedSize);
    if (size != nullptr) {
        *size = picture.size();
    }
    return picture;
}

QImage ScreenPictures::Read(const QString& id, const QSize& requestedSize) {
    // Read in the format its name says: a reader that detects formats asks every plug-in first.
    QImageReader reader(QStringLiteral(":/image/") + id, QFileInfo(id).suffix().toLatin1());
    reader.setAutoDetectImageFormat(false);
    if (requestedSize.width() > 0 && requestedSize.height() > 0) {
        reader.setScaledSize(reader.size().scaled(requestedSize, Qt::KeepAspectRatio));
    }
    const QImage picture = reader.read();
    // Qt Quick converts to this form before it draws or uploads a picture, on the GUI thread.
    if (picture.format() == QImage::Format_ARGB32) {
        return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return picture;
}
