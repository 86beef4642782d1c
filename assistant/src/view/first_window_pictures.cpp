/*
 * Builds the list of picture names for the main window's start: eight that both pages share, then
 * two more for the user guide or eight more for the other page. The result thus has 10 names with
 * userGuide and 16 without it.
 */
#include "view/first_window_pictures.h"

QStringList FirstWindowPictures(bool userGuide) {
    QStringList names = {
        QStringLiteral("bg_940_620.png"),    QStringLiteral("logo_24.png"),
        QStringLiteral("battery_frame.png"), QStringLiteral("ic_update_16_16.png"),
        QStringLiteral("common_help.png"),   QStringLiteral("common_setting.png"),
        QStringLiteral("common_mini.png"),   QStringLiteral("common_close.png"),
    };
    if (userGuide) {
        names << QStringLiteral("user_guid_bg_left_top.png")
              << QStringLiteral("user_guid_bg_right_bottom.png");
    } else {
        names << QStringLiteral("device_online.png") << QStringLiteral("backgroung_circle.png")
              << QStringLiteral("brush_small.png") << QStringLiteral("brush_mid.png")
              << QStringLiteral("brush_big.png") << QStringLiteral("advance_button.png")
              << QStringLiteral("qx1Click.png") << QStringLiteral("qx1Press.png");
    }
    return names;
}
