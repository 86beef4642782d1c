// Draws the screens' images (image/*.png) at the sizes the screens use. A developer tool, not
// built with the project:
//   g++ -std=c++17 -fPIC tools/make_art.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/make_art
//   QT_QPA_PLATFORM=offscreen /tmp/make_art image
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

const QColor kBlue("#1D70F2");
const QColor kGrey("#7F848A");

void Save(const QString& folder, const QString& name, int width, int height,
          const std::function<void(QPainter&)>& draw) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    painter.end();
    image.save(folder + "/" + name);
}

void Cross(QPainter& p, QRectF box, QColor color, qreal width) {
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(box.topLeft(), box.bottomRight());
    p.drawLine(box.topRight(), box.bottomLeft());
}

// Where a pen's round blue key sits (a share of the body's length from its top) and how wide it
// is (a share of the body's width).
constexpr qreal kBlueKeyHeight = 0.35;
constexpr qreal kBlueKeyWidth = 0.45;

// A pen seen from the front: a long rounded body, a darker tip and its round blue key.
void Pen(QPainter& p, QRectF body, qreal angle) {
    p.save();
    p.translate(body.center());
    p.rotate(angle);
    p.translate(-body.center());
    QLinearGradient shade(body.topLeft(), body.topRight());
    shade.setColorAt(0, QColor("#E9ECEE"));
    shade.setColorAt(0.5, QColor("#FFFFFF"));
    shade.setColorAt(1, QColor("#C9CED3"));
    p.setPen(QPen(QColor("#B0B6BC"), 1.5));
    p.setBrush(shade);
    p.drawRoundedRect(body, body.width() / 2, body.width() / 2);
    const QRectF tip(body.left(), body.top(), body.width(), body.width() * 1.2);
    p.setBrush(QColor("#3C3C3C"));
    p.drawRoundedRect(tip, body.width() / 2, body.width() / 2);
    p.setBrush(kBlue);
    p.setPen(Qt::NoPen);
    const qreal button = body.width() * kBlueKeyWidth;
    p.drawEllipse(QPointF(body.center().x(), body.top() + body.height() * kBlueKeyHeight),
                  button / 2, button / 2);
    p.restore();
}

void Check(QPainter& p, QPointF centre, qreal radius) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#00CC7E"));
    p.drawEllipse(centre, radius, radius);
    QPainterPath tick;
    tick.moveTo(centre + QPointF(-radius * 0.45, 0));
    tick.lineTo(centre + QPointF(-radius * 0.1, radius * 0.35));
    tick.lineTo(centre + QPointF(radius * 0.5, -radius * 0.35));
    p.setPen(QPen(Qt::white, radius * 0.22, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
}

// A soft shadow around a white panel that leaves `margin` pixels on each side.
void ShadowPanel(QPainter& p, QSizeF size, qreal margin, qreal radius, bool fill) {
    p.setPen(Qt::NoPen);
    for (int step = int(margin); step > 0; --step) {
        p.setBrush(QColor(0, 0, 0, 2));
        p.drawRoundedRect(
            QRectF(margin - step, margin - step + 2, size.width() - 2 * margin + 2 * step,
                   size.height() - 2 * margin + 2 * step),
            radius + step, radius + step);
    }
    if (fill) {
        p.setBrush(Qt::white);
        p.drawRoundedRect(
            QRectF(margin, margin, size.width() - 2 * margin, size.height() - 2 * margin), radius,
            radius);
    }
}

// The program's mark: a blue rounded square with a white pen stroke.
void Logo(QPainter& p, qreal size) {
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.25, size * 0.25);
    p.setPen(QPen(Qt::white, size * 0.12, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(size * 0.3, size * 0.72), QPointF(size * 0.7, size * 0.28));
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(size * 0.3, size * 0.72), size * 0.09, size * 0.09);
}

// A soft glow of colour from one corner of the guide pages, fading out towards the others.
void Glow(QPainter& p, QSizeF size, QPointF corner, QColor color) {
    QRadialGradient glow(corner, std::max(size.width(), size.height()));
    glow.setColorAt(0, color);
    color.setAlpha(0);
    glow.setColorAt(1, color);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawRect(QRectF(QPointF(0, 0), size));
}

// A numbered blue badge, as the key guides mark the keys.
void Badge(QPainter& p, QPointF centre, int number) {
    p.setBrush(kBlue);
    p.setPen(Qt::NoPen);
    p.drawEllipse(centre, 10, 10);
    QFont font = p.font();
    font.setPixelSize(14);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(centre.x() - 10, centre.y() - 10, 20, 20), Qt::AlignCenter,
               QString::number(number));
}

// The small keys down a pen's front, below its round blue key.
enum class Key { Plain, PageUp, PageDown };

// A standing pen with its round blue key and the small keys below it, each with a leader line to
// its number: the blue key is 1, the small keys follow down the pen. The page keys carry an arrow.
void PenWithKeys(QPainter& p, QRectF body, const std::vector<Key>& keys) {
    Pen(p, body, 0);
    const qreal centre = body.center().x();
    const auto numbered = [&](qreal from, qreal y, int number) {
        p.setPen(QPen(kGrey, 1));
        p.drawLine(QPointF(from, y), QPointF(body.right() + 60, y));
        Badge(p, QPointF(body.right() + 72, y), number);
    };
    numbered(centre + body.width() * kBlueKeyWidth / 2 + 2,
             body.top() + body.height() * kBlueKeyHeight, 1);
    for (std::size_t key = 0; key < keys.size(); ++key) {
        const qreal y = body.top() + body.height() * (0.46 + 0.08 * key);
        p.setPen(QPen(QColor("#8A9096"), 1));
        p.setBrush(QColor("#DDE1E5"));
        p.drawRoundedRect(QRectF(centre - 8, y - 6, 16, 12), 4, 4);
        if (keys[key] != Key::Plain) {
            const qreal tip = keys[key] == Key::PageUp ? -2.5 : 2.5;
            p.setPen(QPen(QColor("#5C6166"), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(QPolygonF({QPointF(centre - 3.5, y - tip), QPointF(centre, y + tip),
                                      QPointF(centre + 3.5, y - tip)}));
        }
        numbered(centre + 10, y, static_cast<int>(key) + 2);
    }
}

// The key guide's panel; the settings page writes every key's number, name and what it does on
// it (KeyGuideLegend.qml).
void KeyGuidePanel(QPainter& p) {
    ShadowPanel(p, QSizeF(360, 418), 8, 8, true);
}

void Gear(QPainter& p, QPointF centre, qreal radius, QColor color) {
    p.setPen(QPen(color, radius * 0.3, Qt::SolidLine, Qt::FlatCap));
    for (int tooth = 0; tooth < 8; ++tooth) {
        p.save();
        p.translate(centre);
        p.rotate(tooth * 45);
        p.drawLine(QPointF(0, -radius * 0.8), QPointF(0, -radius * 1.15));
        p.restore();
    }
    p.setPen(QPen(color, radius * 0.28));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, radius * 0.62, radius * 0.62);
}

void DrawMainWindowArt(const QString& out) {
    // The main window's 940 x 620 shadow frame as a nine-patch: corners of 40 pixels (the 30-pixel
    // shadow, its 2-pixel drop and the rounding) around a middle that is the same all along, which
    // the window stretches. A fraction of the decoded size, the same picture.
    Save(out, "bg_940_620.png", 81, 81,
         [](QPainter& p) { ShadowPanel(p, QSizeF(81, 81), 30, 4, false); });
    Save(out, "bg_shadow2.png", 400, 300,
         [](QPainter& p) { ShadowPanel(p, QSizeF(400, 300), 20, 8, false); });
    Save(out, "bg_guidance.png", 520, 391,
         [](QPainter& p) { ShadowPanel(p, QSizeF(520, 391), 10, 8, true); });
    Save(out, "model_update.png", 120, 108,
         [](QPainter& p) { ShadowPanel(p, QSizeF(120, 108), 10, 6, true); });
    Save(out, "logo_24.png", 24, 24, [](QPainter& p) { Logo(p, 24); });
    Save(out, "logo_60.png", 60, 60, [](QPainter& p) { Logo(p, 60); });
    Save(out, "ic_update_16_16.png", 16, 16, [](QPainter& p) {
        p.setPen(QPen(kBlue, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(2.5, 2.5, 11, 11), 30 * 16, 300 * 16);
        p.drawLine(QPointF(13, 2.5), QPointF(13, 6));
        p.drawLine(QPointF(13, 6), QPointF(9.5, 6));
    });
    Save(out, "common_setting.png", 24, 24,
         [](QPainter& p) { Gear(p, QPointF(12, 12), 7, kGrey); });
    Save(out, "advance_button.png", 24, 24,
         [](QPainter& p) { Gear(p, QPointF(12, 12), 7, kBlue); });
    Save(out, "common_mini.png", 24, 24, [](QPainter& p) {
        p.setPen(QPen(kGrey, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(7, 12), QPointF(17, 12));
    });
    Save(out, "common_help.png", 16, 16, [](QPainter& p) {
        p.setPen(QPen(kGrey, 1.3));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        QFont font = p.font();
        font.setPixelSize(10);
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, "?");
    });
    Save(out, "connect_guid_ble.png", 60, 60, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#E8F0FE"));
        p.drawEllipse(QRectF(0, 0, 60, 60));
        QPainterPath rune;
        rune.moveTo(22, 20);
        rune.lineTo(38, 36);
        rune.lineTo(30, 44);
        rune.lineTo(30, 16);
        rune.lineTo(38, 24);
        rune.lineTo(22, 40);
        p.setPen(QPen(kBlue, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(rune);
    });
    Save(out, "connect_guid_usb.png", 60, 60, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#E8F0FE"));
        p.drawEllipse(QRectF(0, 0, 60, 60));
        p.setBrush(kBlue);
        p.drawRoundedRect(QRectF(22, 14, 16, 24), 3, 3);
        p.setBrush(QColor("#B7CCF5"));
        p.drawRect(QRectF(25, 38, 10, 8));
    });
    Save(out, "user_guid_bg_left_top.png", 380, 392,
         [](QPainter& p) { Glow(p, QSizeF(380, 392), QPointF(0, 0), QColor("#DCE8FD")); });
    Save(out, "user_guid_bg_right_bottom.png", 305, 240,
         [](QPainter& p) { Glow(p, QSizeF(305, 240), QPointF(305, 240), QColor("#DDF3E7")); });
    Save(out, "user_guid_2_bg.png", 880, 420,
         [](QPainter& p) { Glow(p, QSizeF(880, 420), QPointF(440, 620), QColor("#E4EEFD")); });
    Save(out, "user_guid_2_mode_1.png", 300, 280, [](QPainter& p) {
        ShadowPanel(p, QSizeF(300, 280), 8, 8, true);
        Pen(p, QRectF(80, 40, 34, 200), 20);
        p.setPen(QPen(kBlue, 3, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        for (int wave = 1; wave <= 3; ++wave) {
            p.drawArc(QRectF(150 - wave * 14, 100 - wave * 14, 40 + wave * 28, 40 + wave * 28),
                      -40 * 16, 80 * 16);
        }
    });
    Save(out, "user_guid_2_mode_2.png", 280, 280, [](QPainter& p) {
        ShadowPanel(p, QSizeF(280, 280), 8, 8, true);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#3C3C3C"));
        p.drawRoundedRect(QRectF(40, 70, 200, 120), 6, 6);
        p.setBrush(kBlue);
        p.drawRoundedRect(QRectF(120, 190, 40, 50), 4, 4);
    });
    // Drawn at a quarter of the 920 pixels the page shows it at, and scaled up there: the gradient
    // is smooth and fades into the page's own colour at its rim, so nothing is lost, while the
    // decoded picture is a sixteenth of the size.
    Save(out, "backgroung_circle.png", 230, 230, [](QPainter& p) {
        QRadialGradient glow(QPointF(115, 115), 115);
        glow.setColorAt(0, QColor("#E4EEFD"));
        glow.setColorAt(0.8, QColor("#EEF4FE"));
        glow.setColorAt(1, QColor("#F8FBFF"));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(QRectF(0, 0, 230, 230));
    });
    Save(out, "device_online.png", 400, 380,
         [](QPainter& p) { Pen(p, QRectF(180, 20, 44, 340), 30); });
    // Every key of the two pens, numbered as their guides explain them: the QX2 pen's voice key
    // (the blue one), function, click, colour and annotation keys and page keys; the QX1 pen's
    // function key (the blue one) and page keys.
    Save(out, "device_detail.png", 400, 380, [](QPainter& p) {
        PenWithKeys(p, QRectF(150, 20, 44, 340),
                    {Key::Plain, Key::Plain, Key::Plain, Key::Plain, Key::PageUp, Key::PageDown});
    });
    Save(out, "device_detail_qx1.png", 256, 380, [](QPainter& p) {
        PenWithKeys(p, QRectF(76, 20, 44, 340), {Key::PageUp, Key::PageDown});
    });
    Save(out, "details.png", 360, 418, KeyGuidePanel);
    Save(out, "qx1_userguide.png", 360, 418, KeyGuidePanel);
    const std::pair<const char*, qreal> brushes[] = {
        {"brush_small.png", 2}, {"brush_mid.png", 4}, {"brush_big.png", 7}};
    for (const auto& [name, width] : brushes) {
        const qreal stroke = width;
        Save(out, name, 18, 18, [stroke](QPainter& p) {
            p.setPen(QPen(QColor("#1C1D1E"), stroke, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(4, 14), QPointF(14, 4));
        });
    }
    Save(out, "bg_airmouse.png", 196, 180,
         [](QPainter& p) { ShadowPanel(p, QSizeF(196, 180), 8, 8, true); });
    Save(out, "qx1Click.png", 24, 24, [](QPainter& p) {
        p.setPen(QPen(kBlue, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(12, 12), 8, 8);
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawEllipse(QPointF(12, 12), 3, 3);
    });
    Save(out, "qx1Press.png", 24, 24, [](QPainter& p) {
        p.setPen(QPen(kBlue, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(12, 12), 8, 8);
        p.setPen(QPen(kBlue, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 12), QPointF(12, 7));
        p.drawLine(QPointF(12, 12), QPointF(15, 14));
    });
    Save(out, "qx1button.png", 16, 16, [](QPainter& p) {
        p.setPen(QPen(kGrey, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(4, 6), QPointF(8, 10));
        p.drawLine(QPointF(8, 10), QPointF(12, 6));
    });
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? argv[1] : "image";

    Save(out, "bg_shadow1.png", 360, 270, [](QPainter& p) {
        // A soft shadow around the 320 x 230 panel in the middle.
        p.setPen(Qt::NoPen);
        for (int step = 20; step > 0; --step) {
            p.setBrush(QColor(0, 0, 0, 4));
            p.drawRoundedRect(QRectF(20 - step, 20 - step + 2, 320 + 2 * step, 230 + 2 * step),
                              8 + step, 8 + step);
        }
    });
    Save(out, "loading_16_16.png", 16, 16, [](QPainter& p) {
        p.setPen(QPen(QColor(255, 255, 255, 90), 2));
        p.drawEllipse(QRectF(2, 2, 12, 12));
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(2, 2, 12, 12), 90 * 16, -120 * 16);
    });
    Save(out, "connect_success_small.png", 260, 260, [](QPainter& p) {
        Pen(p, QRectF(110, 20, 40, 220), 35);
        Check(p, QPointF(200, 200), 28);
    });
    Save(out, "connect_success_small_qx1.png", 104, 260, [](QPainter& p) {
        Pen(p, QRectF(34, 10, 36, 240), 0);
        Check(p, QPointF(78, 226), 22);
    });
    Save(out, "common_close.png", 32, 32,
         [](QPainter& p) { Cross(p, QRectF(10, 10, 12, 12), kGrey, 2); });
    Save(out, "ic_close_normal.png", 16, 16,
         [](QPainter& p) { Cross(p, QRectF(3, 3, 10, 10), QColor("#A5A8AB"), 1.5); });
    Save(out, "ic_close_click.png", 16, 16,
         [](QPainter& p) { Cross(p, QRectF(3, 3, 10, 10), Qt::white, 1.5); });
    Save(out, "model_switch_air_mouse.png", 32, 32, [](QPainter& p) {
        QPainterPath arrow;
        arrow.moveTo(9, 5);
        arrow.lineTo(25, 19);
        arrow.lineTo(17.5, 19.5);
        arrow.lineTo(21.5, 27.5);
        arrow.lineTo(18.5, 28.5);
        arrow.lineTo(14.5, 20.5);
        arrow.lineTo(9, 25);
        arrow.closeSubpath();
        p.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(255, 255, 255, 60));
        p.drawPath(arrow);
    });
    Save(out, "model_switch_zoom.png", 32, 32, [](QPainter& p) {
        p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawEllipse(QRectF(5, 5, 16, 16));
        p.drawLine(QPointF(19, 19), QPointF(27, 27));
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(13, 9.5), QPointF(13, 16.5));
        p.drawLine(QPointF(9.5, 13), QPointF(16.5, 13));
    });
    Save(out, "model_switch_light.png", 32, 32, [](QPainter& p) {
        QRadialGradient glow(QPointF(16, 16), 9);
        glow.setColorAt(0, Qt::white);
        glow.setColorAt(1, QColor(255, 255, 255, 40));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(QPointF(16, 16), 8, 8);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        for (int ray = 0; ray < 8; ++ray) {
            p.save();
            p.translate(16, 16);
            p.rotate(ray * 45);
            p.drawLine(QPointF(0, -11), QPointF(0, -14));
            p.restore();
        }
    });
    Save(out, "battery_frame.png", 26, 12, [](QPainter& p) {
        p.setPen(QPen(QColor("#7F848A"), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(0.5, 0.5, 23, 11), 2, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#7F848A"));
        p.drawRoundedRect(QRectF(24, 3.5, 2, 5), 1, 1);
    });
    DrawMainWindowArt(out);
    return 0;
}
