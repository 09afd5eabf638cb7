/*
 * Turns a family name, a pixel size and an ARGB colour into the forms widgets take: a QFont,
 * palette entries or a style sheet. The named styles are shared constants handed out by reference.
 * They name their families only as text, so loadThemeFonts() has to run before such a font is
 * resolved, or Qt substitutes another family.
 */
#include "ui/theme.h"

#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

namespace {

TextStyle style(const char *family, int size, QRgb colour)
{
    return TextStyle{QString::fromLatin1(family), size, colour};
}

} // namespace

QFont TextStyle::font() const
{
    QFont font(family);
    // Pixels rather than points, so the size does not follow the screen's DPI setting.
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    return font;
}

void TextStyle::apply(QWidget *widget) const
{
    widget->setFont(font());
    // Works on a copy of the widget's palette, so roles other than these three keep their colours.
    // Labels draw with WindowText, buttons with ButtonText and input fields with Text.
    QPalette palette = widget->palette();
    const QColor colour = ColorManager::color(this->colour);
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

QString TextStyle::styleSheet() const
{
    return QStringLiteral("color: %1; font-family: \"%2\"; font-size: %3px; font-weight: 400;")
        .arg(cssColour(colour), family)
        .arg(pixelSize);
}

QString cssColour(QRgb argb)
{
    // Alpha is written as 0 to 255, which Qt style sheets accept, unlike the 0 to 1 of web CSS:
    // 0xB3FFFFFF gives "rgba(255, 255, 255, 179)".
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(qRed(argb))
        .arg(qGreen(argb))
        .arg(qBlue(argb))
        .arg(qAlpha(argb));
}

namespace IXOFont {
// Each style is made the first time it is read and never changed.
const TextStyle &black12()
{
    // Alpha 0xDD is 221 of 255, so this black is about 87% opaque and lets some background
    // through.
    static const TextStyle s = style("Acme", 12, 0xDD000000);
    return s;
}
const TextStyle &black14()
{
    static const TextStyle s = style("Acme", 14, 0xDD000000);
    return s;
}
const TextStyle &green14()
{
    static const TextStyle s = style("Acme", 14, 0xFF008F0F);
    return s;
}
const TextStyle &red18()
{
    static const TextStyle s = style("Acme", 18, 0xFFFF5252);
    return s;
}
const TextStyle &white14()
{
    static const TextStyle s = style("Acme", 14, 0xB3FFFFFF);
    return s;
}
const TextStyle &white18()
{
    static const TextStyle s = style("Acme", 18, 0xB3FFFFFF);
    return s;
}
const TextStyle &pagetitleb()
{
    static const TextStyle s = style("ABeeZee", 16, 0xDD000000);
    return s;
}
const TextStyle &tileTitle()
{
    static const TextStyle s = style("Acme", 28, 0xDD000000);
    return s;
}
const TextStyle &tileStep()
{
    static const TextStyle s = style("Acme", 32, 0xDD000000);
    return s;
}
const TextStyle &tileSentence()
{
    static const TextStyle s = style("Acme", 23, 0xDD000000);
    return s;
}
const TextStyle &tileDetail()
{
    static const TextStyle s = style("ABeeZee", 17, 0xDD000000);
    return s;
}
} // namespace IXOFont

bool loadThemeFonts()
{
    // A static initialiser runs once even when threads race for it: a second caller waits for the
    // first and gets the same answer. A failure is kept too and not tried again.
    static const bool loaded = [] {
        bool ok = true;
        // `&& ok` stands last so that the second font is still added when the first one fails.
        for (const char *path : {":/assets/fonts/Acme-Regular.ttf", ":/assets/fonts/ABeeZee-Regular.ttf"})
            ok = QFontDatabase::addApplicationFont(QString::fromLatin1(path)) >= 0 && ok;
        return ok;
    }();
    return loaded;
}
