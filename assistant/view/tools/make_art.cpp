// Draws the screens' images (image/*.png) at the sizes the screens use. A developer tool, not
// built with the project:
//   g++ -std=c++17 -fPIC tools/make_art.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/make_art
//   QT_QPA_PLATFORM=offscreen /tmp/make_art image
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>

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

// A pen seen from the front: a long rounded body, a darker tip and one button.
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
    const qreal button = body.width() * 0.45;
    p.drawEllipse(QPointF(body.center().x(), body.top() + body.height() * 0.35), button / 2,
                  button / 2);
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
    return 0;
}
