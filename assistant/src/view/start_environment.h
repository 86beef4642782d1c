#pragma once

// Every change the assistant makes to its own environment, made at the top of main while the
// process still has one thread.
//
// setenv(3) that adds a name may move the variable list to a larger block and free the old one;
// a thread reading the environment meanwhile (Xlib reads DISPLAY when it connects, the GL driver
// and Qt read their settings) can then read freed memory and crash. So the render choices and
// the screens' resource reads are set here, and the scale factor's variable, whose value waits for
// the display's answer, is made here with a neutral value: the later write then finds the name
// and replaces its value in place, and the list stays where it is.
void PrepareStartEnvironment();
