#include "picture_stock.h"

#include <pthread.h>

#include <system_error>

#include "screen_pictures.h"

PictureStock::PictureStock(QStringList names) {
    try {
        decoding_ = std::async(std::launch::async, [names = std::move(names)] {
            pthread_setname_np(pthread_self(), "PictureDecode");
            Pictures pictures;
            for (const QString& name : names) {
                QImage picture = ScreenPictures::Read(name, QSize());
                if (!picture.isNull()) {
                    pictures.emplace(name, std::move(picture));
                }
            }
            return pictures;
        });
    } catch (const std::system_error&) {
        // No thread: every picture is read when it is asked for.
    }
}

PictureStock::~PictureStock() {
    if (decoding_.valid()) {
        decoding_.wait();
    }
}

void PictureStock::AwaitDecoding() {
    if (decoding_.valid()) {
        pictures_ = decoding_.get();
    }
}

std::optional<QImage> PictureStock::Take(const QString& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    AwaitDecoding();
    auto found = pictures_.find(name);
    if (found == pictures_.end()) {
        missed_.append(name);
        return std::nullopt;
    }
    QImage picture = std::move(found->second);
    pictures_.erase(found);
    return picture;
}

QStringList PictureStock::DropRest() {
    std::lock_guard<std::mutex> lock(mutex_);
    AwaitDecoding();
    QStringList names;
    for (const auto& entry : pictures_) {
        names.append(entry.first);
    }
    pictures_.clear();
    return names;
}

QStringList PictureStock::Missed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return missed_;
}
