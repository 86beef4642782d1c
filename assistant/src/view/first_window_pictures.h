#pragma once

#include <QStringList>

// The pictures (names as in image://pictures/<name>) the main window asks for while it is made:
// its frame and title bar, and the page it opens on, the first-run guide or the settings page.
// The assistant's program test checks this list against what the window asks for.
QStringList FirstWindowPictures(bool userGuide);
