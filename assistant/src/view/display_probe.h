#pragma once

// Whether the screens can be shown: true unless the X11 platform is to be used (the default) and
// its display cannot be reached. Qt's X11 platform would end the process without a word of ours.
bool DisplayReachable();
