#pragma once

#include <QQuickImageProvider>

// The screens' pictures for URLs image://pictures/<name>, read from the program's resources
// (":/image/<name>"). Qt Quick's pixmap cache asks every image format plug-in which formats it
// reads the first time it opens a picture file (loading them all, the SVG one with QtWidgets);
// pictures from a provider skip that, and each is read in the format its name says, so the screens'
// PNG pictures load no plug-in. Their SVG pictures are still read from the resources by URL.
class ScreenPictures : public QQuickImageProvider {
public:
    static constexpr const char* kProviderId = "pictures";

    ScreenPictures();

    // The picture at its own size, or scaled to fit requestedSize (keeping its proportions) when
    // the screen sets a source size; a null image when there is no such picture.
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};
