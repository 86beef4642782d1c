/*
 * Loads Qt's Chinese texts from the installation's translations folder and installs them in the
 * running application.
 */
#include "bridge/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "vorn/application/log_hook.h"

namespace {

constexpr const char* kQtTexts = "qtbase_zh_CN";

}  // namespace

void LoadQtTranslationsOnce() {
    static bool tried = false;
    if (tried || QCoreApplication::instance() == nullptr) {
        return;
    }
    // Set before the load, so a failed load is not tried again; a call made before the application
    // exists leaves a later one free to try.
    tried = true;
    // Owned by the application, which keeps using it until it ends.
    auto* translator = new QTranslator(QCoreApplication::instance());
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    if (!translator->load(kQtTexts, folder)) {
        VORN_HOOK_LOG("LoadQtTranslationsOnce", Vorn::LogFailure)
            << "no " << kQtTexts << " in " << folder.toStdString()
            << ": the standard dialogs speak English";
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
}
