#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

// The named colours of the screen, as ARGB values.
namespace ColorManager {
inline constexpr QRgb IxoTextColor = 0xFFE05708;
inline constexpr QRgb IxoSplashColor = 0x9CE05708;
inline constexpr QRgb backgroundColor = 0xFFF6F7FA;
inline constexpr QRgb darkGrey = 0xFF525252;
inline constexpr QRgb denger = 0xFFFF5252;
// denger darkened for words: readable on the cards' background (5.6:1).
inline constexpr QRgb dengerText = 0xFFC62828;
inline constexpr QRgb white = 0xFFFFFFFF;

// A production board's end: the fill of its tile and the text on it. Each
// pair reads at 4.5:1 or better, on any window palette, as the tile paints
// its own fill; the words say the end too.
inline constexpr QRgb doneFill = 0xFFE3F4E5;
inline constexpr QRgb doneText = 0xFF1B6E20;
inline constexpr QRgb failedFill = 0xFFFDE3E3;
inline constexpr QRgb failedText = dengerText;
inline constexpr QRgb refusedFill = 0xFFFFEEDB;
inline constexpr QRgb refusedText = 0xFF9A3F00;
inline constexpr QRgb skippedFill = 0xFFEEEEEE;
inline constexpr QRgb skippedText = darkGrey;
// A tile at work, and the frame of one waiting.
inline constexpr QRgb busyFill = 0xFFFFF8F2;
inline constexpr QRgb tileBorder = 0xFFE0E0E0;

inline QColor color(QRgb argb) { return QColor::fromRgba(argb); }
} // namespace ColorManager

// One text style: family, size in logical pixels and colour; always weight
// 400, upright.
struct TextStyle
{
    QString family;
    int pixelSize = 12;
    QRgb colour = 0xDD000000;

    QFont font() const;
    // Sets the font and the text colour of `widget` (labels and buttons).
    void apply(QWidget *widget) const;
    // "color: rgba(...); font-family: ...; font-size: ...px" for style sheets
    // of widgets that are styled as a whole.
    QString styleSheet() const;
};

// The named text styles.
namespace IXOFont {
const TextStyle &black12();
const TextStyle &black14();
const TextStyle &green14();
const TextStyle &red18();
const TextStyle &white14();
const TextStyle &white18();
const TextStyle &pagetitleb();
// The production tiles, read from across the bench.
const TextStyle &tileTitle();
const TextStyle &tileStep();
// A step that is a sentence ("waiting: /dev/ttyUSB7 is not present").
const TextStyle &tileSentence();
const TextStyle &tileDetail();
} // namespace IXOFont

// Registers the shipped "Acme" and "ABeeZee" fonts with the application.
// Safe to call more than once; answers false when a font could not be read
// (the toolkit's default family then stands in at the same size).
bool loadThemeFonts();

// "rgba(r, g, b, a)" for style sheets.
QString cssColour(QRgb argb);
