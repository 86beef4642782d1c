#include "view/vellix_view.h"

#include <QApplication>
#include <QFont>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QThreadPool>
#include <QTimer>
#include <QtQml>
#include <filesystem>
#include <memory>

#include "bridge/application_picker.h"
#include "bridge/front_end.h"
#include "bridge/full_all_screen_window.h"
#include "bridge/mouse_position.h"
#include "bridge/qml_enums.h"
#include "bridge/screen_utils.h"
#include "bridge/window_stack.h"
#include "controller/wss_controller.h"
#include "picture_stock.h"
#include "screen_pictures.h"
#include "view/display_probe.h"
#include "view/first_frame_report.h"
#include "view/first_window_pictures.h"
#include "view/font_alias.h"
#include "view/front_end_provider.h"
#include "view/gl_driver_preload.h"
#include "view/qt_message_log.h"
#include "view/render_setup.h"
#include "view/scale_factor.h"
#include "view/window_shaper.h"
#include "vorn/application/log_hook.h"
#include "vorn/config/ini_file_configuration.h"
#include "vorn/config/layered_configuration.h"
#include "vorn/config/memory_configuration.h"
#include "vorn/config/switch_configuration.h"
#include "vorn/extras/config/json_file_configuration.h"

#define VIEW_LOG(level) VORN_HOOK_LOG(__func__, level)

namespace {

constexpr const char* kModule = "Tavik.Vellix";
constexpr const char* kRootScreen = "qrc:/view/WindowLoader.qml";
constexpr const char* kMainWindowScreen = "qrc:/view/BasickWindow.qml";
constexpr int kCacheTrimMs = 10000;

// Deployment settings of outside platforms (update distribution, usage reports, crash reports):
// nothing in this program reads them.
constexpr const char* kAppId = "5b1f0c3e8a9d47e2b6c40f7a1d93e8c2f4a6b0d1";
constexpr const char* kSentryDsn =
    "https://3c9e1f5a7b2d4e6f8a0c1e3b5d7f9a2c@crash.tavik.example/17";
struct RunMode {
    const char* name;
    const char* usageId;
};
constexpr RunMode kRunModes[] = {
    {"dev", "a41c7e29d5b84f06c3e1a7b9d2f05c8e"},
    {"test", "7e3b9f1d5c2a48e6b0d4f8a2c6e19b3d"},
    {"", "c2d8e4f6a0b14c3e5a7f9b1d3e5c7a90"},
};

void RegisterQmlTypes() {
    qmlRegisterType<MousePosition>(kModule, 1, 0, "MousePosition");
    qmlRegisterType<ScreenUtils>(kModule, 1, 0, "ScreenUtils");
    qmlRegisterType<FullAllScreenWindow>(kModule, 1, 0, "FullAllScreenWindow");
    qmlRegisterType<WindowStack>(kModule, 1, 0, "WindowStack");
    qmlRegisterType<ApplicationPicker>(kModule, 1, 0, "ApplicationPicker");
    qmlRegisterType<NoteColorClass>(kModule, 1, 0, "NoteColor");
    qmlRegisterType<NoteSizeClass>(kModule, 1, 0, "NoteSize");
    qmlRegisterType<ModeEnumClass>(kModule, 1, 0, "ModeEnum");
    qmlRegisterType<UpgradeStatusClass>(kModule, 1, 0, "UpgradeStatus");
    qmlRegisterType<ToatStatusClass>(kModule, 1, 0, "ToatStatus");
    qmlRegisterType<VoiceStateClass>(kModule, 1, 0, "VoiceStatus");
    qmlRegisterSingletonType<FrontEnd>(kModule, 1, 0, "FE", front_end_instance_provider);
}

// Qt converts a decoded picture of more than 64K pixels to the format it draws in on the shared
// thread pool, one task per 64K pixels, while the GUI thread waits for them all; the screens'
// first pictures made the pool start a thread per core, each with its own stack and malloc arena,
// for a few hundred microseconds of work. Nothing else of the program uses that pool.
void OneThreadForQtsSharedPool() {
    QThreadPool::globalInstance()->setMaxThreadCount(1);
}

// Only for a window shown at once: a start without one may never draw with OpenGL. Loading the
// driver holds the dynamic loader for its whole length, and every library Qt opens meanwhile
// waits for it: so the thread starts once Qt has its platform and the main window's file is
// compiled (its imports open Qt's QML plug-ins), and the driver loads while the window is made.
// The compiled type is kept until the root screen has made the window from it.
std::unique_ptr<QQmlComponent> PreloadDriverForMainWindow(QQmlEngine& engine,
                                                          GlDriverPreload& preload,
                                                          bool mainWindowAskedFor) {
    if (!mainWindowAskedFor || !QuickDrawsWithOpenGL() || !UsesX11()) {
        return nullptr;
    }
    auto mainWindowType = std::make_unique<QQmlComponent>(&engine, QUrl(kMainWindowScreen));
    preload.Start();
    return mainWindowType;
}

}  // namespace

VellixView::VellixView() = default;
VellixView::~VellixView() = default;

void VellixView::Shutdown() {
    Vorn::Application::Shutdown();
    if (QCoreApplication::instance() != nullptr) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
    }
}

void VellixView::AfterLoadConfig() {
    AddSettingsLayer();
    Vorn::Configuration& internal = *GetInternalConfiguration();
    internal.SetString("pivo.appid", kAppId);
    internal.SetBool("application.singleton", true);
    AddRunModeLayers();
    internal.SetString("sentry.dsn", kSentryDsn);
}

// The program's own INI file in the data folder, named after the configuration file.
void VellixView::AddSettingsLayer() {
    Vorn::LayeredConfiguration& configuration = *GetConfiguration();
    std::filesystem::path file(configuration.GetString("application.configname", ""));
    file.replace_extension(".ini");
    const std::filesystem::path path =
        std::filesystem::path(configuration.GetString("application.datapath", "")) / file;
    auto settings = std::make_shared<Vorn::IniFileConfiguration>(path.string(), true);
    configuration.RemoveLayer(FrontEnd::kSettingsLayer);
    configuration.Add(settings, FrontEnd::kSettingsLayer, true, 0);
}

std::shared_ptr<Vorn::FileConfiguration> VellixView::NewJsonFileConfiguration(
    const std::string& path, bool createIfMissing) {
    return std::make_shared<Vorn::JsonFileConfiguration>(path, createIfMissing);
}

void VellixView::AddRunModeLayers() {
    for (const RunMode& mode : kRunModes) {
        auto layer = std::make_shared<Vorn::MemoryConfiguration>();
        layer->SetString("tessel.f1.id", mode.usageId);
        layer->SetString("tessel.f1.version", "1.0.0.0");
        layer->SetInt("tessel.f1.cachemax", 10);
        GetRunModeConfiguration()->Add(layer, mode.name);
    }
}

// The rest of the framework's start (discovery, the service link, the subsystems' start) takes a
// while: fontconfig's configuration and the screens' font aliases are loaded, and the X server is
// asked about its screens, meanwhile. Not before the single-instance check, where a second
// instance ends: it must not leave a loading thread behind. Started right after that check
// instead of here, the threads only made the log's basic facts, read on a thread of their own
// then, come that much later.
void VellixView::BeforeInitInternalSubSystem() {
    Vorn::LayeredConfiguration& configuration = *GetConfiguration();
    fontAliases_ = std::make_unique<FontAliasPreload>(
        configuration.GetString("application.dir", ".") + "/vellix-fonts.conf");
    display_ = std::make_unique<DisplayProbe>();
}

// The pictures of a main window shown at once are decoded while the engine starts and the root
// screen is compiled, which takes many times as long.
void VellixView::StartDecodingFirstPictures(const QCoreApplication& application) {
    Vorn::LayeredConfiguration& configuration = *GetConfiguration();
    if (FrontEnd::MainWindowAskedFor(configuration)) {
        firstPictures_ = std::make_shared<PictureStock>(
            application, FirstWindowPictures(FrontEnd::UserGuideAskedFor(configuration)));
    }
}

void VellixView::AfterInitInternalSubSystem() {
    AddSubsystem(std::make_shared<WSSController>());
}

// The first window is made: the stock goes with what the window did not take, and the log tells
// how well the stock matched what it asked for. Later pictures are read when they are asked for.
void VellixView::ReleaseFirstPictures() {
    if (firstPictures_ == nullptr) {
        return;
    }
    const QStringList unused = firstPictures_->DropRest();
    const QStringList missed = firstPictures_->Missed();
    VIEW_LOG(Vorn::LogInfo) << "main window's pictures decoded ahead; not asked for: ["
                            << unused.join(' ').toStdString() << "]; not decoded ahead: ["
                            << missed.join(' ').toStdString() << "]";
    firstPictures_.reset();
}

int VellixView::Main(std::vector<std::string>&) {
    qInstallMessageHandler(outputMessage);
    PrepareXlibForThreads();
    const DisplayFacts display = display_->Wait();
    if (!display.reachable) {
        VIEW_LOG(Vorn::LogError) << "no display to show the screens on (DISPLAY \""
                                 << qgetenv("DISPLAY").toStdString() << "\")";
        Shutdown();
        return 1;
    }
    fontAliases_->Wait();
    if (!setGlobalScaleFactor(display.primaryScreen)) {
        Shutdown();
        return 1;
    }
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
    QCoreApplication::setAttribute(Qt::AA_UseOpenGLES);
    int argc = 0;
    // A widget application, for the one widget window: the application picker's file dialog. Its
    // style and widgets are made only when the picker first opens.
    auto application = std::make_unique<QApplication>(argc, nullptr);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    OneThreadForQtsSharedPool();
    StartDecodingFirstPictures(*application);
    std::unique_ptr<WindowShaper> shaper;
    if (UsesX11()) {
        shaper = std::make_unique<WindowShaper>();
        application->installEventFilter(shaper.get());
    }
    ReportFirstFrameWhenAsked(*application);
    RegisterQmlTypes();
    auto font = std::make_unique<QFont>("Microsoft YaHei");
    font->setPixelSize(16);
    QApplication::setFont(*font);
    // Glyphs drawn by the font engine at their size, as the software backend does: no
    // distance-field glyph atlas to build for the Chinese font while the first frame waits.
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
    auto engine = std::make_unique<QQmlApplicationEngine>();
    engine->addImageProvider(ScreenPictures::kProviderId, new ScreenPictures(firstPictures_));
    GlDriverPreload driverPreload;
    std::unique_ptr<QQmlComponent> mainWindowType = PreloadDriverForMainWindow(
        *engine, driverPreload, FrontEnd::MainWindowAskedFor(*GetConfiguration()));
    engine->load(QUrl(kRootScreen));
    mainWindowType.reset();
    ReleaseFirstPictures();
    auto trim = std::make_unique<QTimer>();
    QObject::connect(trim.get(), &QTimer::timeout, engine.get(),
                     &QQmlApplicationEngine::trimComponentCache);
    trim->start(kCacheTrimMs);
    QGuiApplication::exec();
    Shutdown();
    trim.reset();
    engine.reset();
    font.reset();
    shaper.reset();
    application.reset();
    return 0;
}
