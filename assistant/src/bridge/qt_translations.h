#pragma once

// Installs Qt's own translation of its texts (the standard dialogs' buttons and labels) into
// Chinese, the language of every screen, once for the process. Loaded only when a standard dialog
// is first opened, so that a start never reads it; missing (the package is not installed), the
// dialogs keep Qt's English texts and the log says so.
void LoadQtTranslationsOnce();
