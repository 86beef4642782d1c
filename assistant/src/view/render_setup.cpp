#include "view/render_setup.h"

#include <QByteArray>
#include <QSurfaceFormat>
#include <QtGlobal>

#include "view/environment_choice.h"

namespace {

constexpr const char* kRenderLoopVariable = "QSG_RENDER_LOOP";
constexpr const char* kAtlasWidthVariable = "QSG_ATLAS_WIDTH";
constexpr const char* kAtlasHeightVariable = "QSG_ATLAS_HEIGHT";
constexpr const char* kAtlasSide = "512";
constexpr const char* kGlyphCacheOnTheCpuVariable = "QT_ENABLE_GLYPH_CACHE_WORKAROUND";

void DrawAllWindowsOnTheGuiThread() {
    SetUnlessSet(kRenderLoopVariable, "basic");
}

// The scene graph packs small pictures into one texture, sized by default to the first window's
// size rounded up to powers of two (1024 by 1024, 4 MB, for the main window) and made whole at the
// first picture. The screens' icons fill a small part of it; a quarter of that size holds them,
// and a picture too big for it gets a texture of its own size instead.
void KeepTheTextureAtlasSmall() {
    SetUnlessSet(kAtlasWidthVariable, kAtlasSide);
    SetUnlessSet(kAtlasHeightVariable, kAtlasSide);
}

// Text drawn at its own size keeps its glyphs in one texture per font and size, one row wide, that
// doubles in width whenever a text's glyphs do not fit. Qt grows it by drawing the old texture into
// the new one with a shader program of the cache's own, compiled for each cache (under llvmpipe
// the GLSL compiler and then LLVM, tens of milliseconds before the main window's first frame). The
// glyphs are kept in a picture in memory instead (a few tens of kilobytes for the screens' text)
// and the grown texture is filled from it.
void GrowGlyphCachesFromMemory() {
    SetUnlessSet(kGlyphCacheOnTheCpuVariable, "1");
}

// The one context is made for the first window drawn and can be made current only on windows of
// the same visual. The screens' windows are translucent (an alpha channel); a window that asks
// for none, as the file dialog's does, would get another visual, the context could never be made
// current on it, and it would never be drawn. So every window asks for an alpha channel.
void OneSurfaceFormatForAllWindows() {
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);
    format.setAlphaBufferSize(8);
    QSurfaceFormat::setDefaultFormat(format);
}

}  // namespace

bool QuickDrawsWithOpenGL() {
    QByteArray backend = qgetenv("QT_QUICK_BACKEND");
    if (backend.isEmpty()) {
        backend = qgetenv("QMLSCENE_DEVICE");
    }
    return backend != "software" && backend != "softwarecontext";
}

void ChooseRenderSetup() {
    if (!QuickDrawsWithOpenGL()) {
        return;
    }
    DrawAllWindowsOnTheGuiThread();
    OneSurfaceFormatForAllWindows();
    KeepTheTextureAtlasSmall();
    GrowGlyphCachesFromMemory();
}
