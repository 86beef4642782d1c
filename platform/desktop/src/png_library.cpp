#include "png_library.h"

#include <string>

#include "vorn/application/log_hook.h"
#include "vorn/system/resident_library.h"

namespace Vorn {
namespace Desktop {
namespace {

// The name under which the system keeps the libpng of the headers built against.
constexpr const char* kPngLibraryName = "libpng16.so.16";

bool FindAll(ResidentLibrary& library, PngLibrary& png, std::string& error) {
    return library.Find("png_create_write_struct", png.create_write_struct, error) &&
           library.Find("png_create_info_struct", png.create_info_struct, error) &&
           library.Find("png_destroy_write_struct", png.destroy_write_struct, error) &&
           library.Find("png_set_longjmp_fn", png.set_longjmp_fn, error) &&
           library.Find("png_set_write_fn", png.set_write_fn, error) &&
           library.Find("png_get_io_ptr", png.get_io_ptr, error) &&
           library.Find("png_set_IHDR", png.set_IHDR, error) &&
           library.Find("png_write_info", png.write_info, error) &&
           library.Find("png_write_row", png.write_row, error) &&
           library.Find("png_write_end", png.write_end, error);
}

const PngLibrary* Open() {
    static ResidentLibrary library(kPngLibraryName);
    static PngLibrary png{};
    std::string error;
    if (!FindAll(library, png, error)) {
        VORN_HOOK_LOG("Vorn::Desktop::Png", LogFailure) << "no PNG encoder: " << error;
        return nullptr;
    }
    return &png;
}

}  // namespace

const PngLibrary* Png() {
    // A function-local static: captures may start on several threads at once.
    static const PngLibrary* const png = Open();
    return png;
}

}  // namespace Desktop
}  // namespace Vorn
