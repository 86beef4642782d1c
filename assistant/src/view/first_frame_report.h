#pragma once

class QGuiApplication;

// For the start-up benchmark: when the environment variable VELLIX_REPORT_FIRST_FRAME is set, the
// program prints the line "first frame of the main window" to its standard output once the main
// window has put its first frame on screen. Without the variable nothing is watched.
void ReportFirstFrameWhenAsked(QGuiApplication& application);
