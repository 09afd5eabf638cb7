// iconrender SIZE COLOUR IN.svg OUT.png [OPACITY]
// Draws one single-colour icon: the SVG's shapes are filled with COLOUR
// (#rrggbb) on a transparent square of SIZE pixels. COLOUR "keep" draws the
// SVG with its own colours (the application icon).
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 5) {
        std::fprintf(stderr, "usage: iconrender SIZE COLOUR IN.svg OUT.png [OPACITY]\n");
        return 2;
    }
    const int size = arguments.at(1).toInt();
    const bool keepColours = arguments.at(2) == QLatin1StringView("keep");
    const QColor colour = keepColours ? QColor(Qt::black) : QColor::fromString(arguments.at(2));
    QSvgRenderer renderer(arguments.at(3));
    if (size <= 0 || !colour.isValid() || !renderer.isValid()) {
        std::fprintf(stderr, "iconrender: bad arguments or SVG\n");
        return 1;
    }
    const double opacity = arguments.size() > 5 ? arguments.at(5).toDouble() : 1.0;
    if (keepColours) {
        QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter painter(&out);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(opacity);
        renderer.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        return out.convertToFormat(QImage::Format_ARGB32).save(arguments.at(4)) ? 0 : 1;
    }

    // Render the shapes as a mask, then paint the colour through it: the
    // icons carry no colours of their own.
    QImage mask(size, size, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, size, size));
    }
    QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter painter(&out);
        painter.setOpacity(opacity);
        painter.fillRect(out.rect(), colour);
        painter.setOpacity(1.0);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawImage(0, 0, mask);
    }
    return out.convertToFormat(QImage::Format_ARGB32).save(arguments.at(4)) ? 0 : 1;
}
