#pragma once

#include <png.h>

namespace Vorn {
namespace Desktop {

// The libpng entry points the PNG encoder calls, looked up at the first capture instead of at
// program start: most runs of a program never capture the screen.
struct PngLibrary {
    decltype(&::png_create_write_struct) create_write_struct;
    decltype(&::png_create_info_struct) create_info_struct;
    decltype(&::png_destroy_write_struct) destroy_write_struct;
    // What the header's png_jmpbuf calls: it hands out the jump buffer libpng's errors return to.
    decltype(&::png_set_longjmp_fn) set_longjmp_fn;
    decltype(&::png_set_write_fn) set_write_fn;
    decltype(&::png_get_io_ptr) get_io_ptr;
    decltype(&::png_set_IHDR) set_IHDR;
    decltype(&::png_write_info) write_info;
    decltype(&::png_write_row) write_row;
    decltype(&::png_write_end) write_end;
};

// libpng, opened on the first call from any thread. Null, with the reason logged, when it cannot
// be loaded.
const PngLibrary* Png();

}  // namespace Desktop
}  // namespace Vorn
