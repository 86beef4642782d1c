#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vorn/application/application.h"

class DisplayProbe;
class FontAliasPreload;
class PictureStock;
class QCoreApplication;

// The application object of VellixAssistant: adds the program's INI settings layer and the
// settings outside components read, adds the service link (WSSController), and as its main phase
// runs the Qt Quick screens until Qt is asked to quit.
class VellixView : public Vorn::Application {
public:
    VellixView();
    ~VellixView() override;

    // Also ends the Qt event loop, so that a termination signal ends the program in order.
    void Shutdown() override;

protected:
    void AfterLoadConfig() override;
    void BeforeInitInternalSubSystem() override;
    void AfterInitInternalSubSystem() override;
    void AfterUnloadSystem() override {}
    int Main(std::vector<std::string>& remainingArgs) override;
    // The program's own JSON file configuration (read and written with jsoncpp).
    std::shared_ptr<Vorn::FileConfiguration> NewJsonFileConfiguration(
        const std::string& path, bool createIfMissing) override;

private:
    void AddSettingsLayer();
    void AddRunModeLayers();
    void StartDecodingFirstPictures(const QCoreApplication& application);
    void ReleaseFirstPictures();

    // Loaded while the framework starts, for the first window.
    std::unique_ptr<FontAliasPreload> fontAliases_;
    // Asked while the framework starts: whether the screens can be shown, and at what size.
    std::unique_ptr<DisplayProbe> display_;
    // Decoded while the engine starts, for the main window shown at once; the picture provider
    // holds it weakly, and it goes once that window is made.
    std::shared_ptr<PictureStock> firstPictures_;
};
