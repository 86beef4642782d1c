/*
 * Decodes a list of pictures in the background and hands each out once, with one mutex guarding
 * both the decoded map and the list of missed names.
 */
#include "picture_stock.h"

#include "screen_pictures.h"

namespace {

std::map<QString, QImage> Decode(const QStringList& names) {
    std::map<QString, QImage> pictures;
    for (const QString& name : names) {
        // QSize() is -1 by -1, so Read skips scaling.
        QImage picture = ScreenPictures::Read(name, QSize());
        // A picture that fails to decode gets no entry, so asking for it later counts as missed.
        if (!picture.isNull()) {
            pictures.emplace(name, std::move(picture));
        }
    }
    return pictures;
}

}  // namespace

PictureStock::PictureStock(const QCoreApplication& /*madeFirst*/, QStringList names)
    : decoding_("PictureDecode", [names = std::move(names)] { return Decode(names); }) {}

std::optional<QImage> PictureStock::Take(const QString& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    Pictures& pictures = decoding_.Take();
    auto found = pictures.find(name);
    if (found == pictures.end()) {
        missed_.append(name);
        return std::nullopt;
    }
    QImage picture = std::move(found->second);
    pictures.erase(found);
    return picture;
}

QStringList PictureStock::DropRest() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Waits for the decoding too, if no Take came before.
    Pictures& pictures = decoding_.Take();
    QStringList names;
    for (const auto& entry : pictures) {
        names.append(entry.first);
    }
    pictures.clear();
    return names;
}

QStringList PictureStock::Missed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return missed_;
}
