#include "png_library.h"

#include "vorn/system/resident_library.h"

namespace Vorn {
namespace Desktop {

const PngLibrary* Png() {
    using L = PngLibrary;
    // The name under which the system keeps the libpng of the headers built against. Captures
    // may start on several threads at once: the function-local static makes one table.
    static const ResidentTable<PngLibrary> png(
        "Vorn::Desktop::Png", "no PNG encoder", nullptr,
        EntriesOf("libpng16.so.16", Entry("png_create_write_struct", &L::create_write_struct),
                  Entry("png_create_info_struct", &L::create_info_struct),
                  Entry("png_destroy_write_struct", &L::destroy_write_struct),
                  Entry("png_set_longjmp_fn", &L::set_longjmp_fn),
                  Entry("png_set_write_fn", &L::set_write_fn),
                  Entry("png_get_io_ptr", &L::get_io_ptr), Entry("png_set_IHDR", &L::set_IHDR),
                  Entry("png_write_info", &L::write_info), Entry("png_write_row", &L::write_row),
                  Entry("png_write_end", &L::write_end)));
    return png.Get();
}

}  // namespace Desktop
}  // namespace Vorn
