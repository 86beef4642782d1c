#pragma once

#include <QQuickImageProvider>
#include <memory>

class PictureStock;

// The screens' pictures for URLs image://pictures/<name>, read from the program's resources
// (":/image/<name>"). Qt Quick's pixmap cache asks every image format plug-in which formats it
// reads the first time it opens a picture file (loading them all, the SVG one with QtWidgets);
// pictures from a provider skip that, and each is read in the format its name says, so the screens'
// PNG pictures load no plug-in. Their SVG pictures are still read from the resources by URL.
//
// Given a stock, a picture asked for at its own size is taken from it while the stock lasts and
// has it; its owner lets it go once the window it was filled for is made.
class ScreenPictures : public QQuickImageProvider {
public:
    static constexpr const char* kProviderId = "pictures";

    explicit ScreenPictures(std::weak_ptr<PictureStock> stock = {});

    // The picture at its own size, or scaled to fit requestedSize (keeping its proportions) when
    // the screen sets a source size; a null image when there is no such picture.
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // What requestImage answers, without a stock. Pictures with an alpha channel come
    // premultiplied, the form Qt Quick draws and uploads them in.
    static QImage Read(const QString& id, const QSize& requestedSize);

private:
    std::weak_ptr<PictureStock> stock_;
};
