/*
 * Turns a device's id and MAC into a printable label: a QR code with the same values as text
 * beside or below it. The settings are parsed into a size, a format and a folder; writeLabel then
 * encodes the code, and one painting routine draws it for both PNG and PDF, in pixels at LabelDpi.
 * Failures come back as a reason, and the file takes its final name only once the whole label is
 * written.
 */
#include "app/devicelabel.h"

#include "app/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <qrencode.h>

#include <memory>

namespace {

constexpr double MmPerInch = 25.4;
// The blank margin a QR code needs around it, in modules.
constexpr int QuietZoneModules = 4;

// The modules lie row by row, so column x of row y is dark[y * width + x]. The quiet zone is not
// part of it; paintLabel adds it.
struct QrCode
{
    int width = 0;        // modules per side
    QByteArray dark;      // width * width, 1 where the module is dark
};

Result<QrCode> encode(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // Level M restores a code with 15 % of it scratched or dirty.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code)
        return Failure{QStringLiteral("the label's text is too long for a QR code (%1 bytes)").arg(utf8.size())};
    QrCode result;
    result.width = code->width;
    result.dark.resize(qsizetype(code->width) * code->width);
    // Only the lowest bit of a library byte tells dark from light; the higher bits carry other
    // flags and are masked off.
    for (qsizetype i = 0; i < result.dark.size(); ++i)
        result.dark[i] = char(code->data[i] & 1);
    return result;
}

// The largest font of the family no wider than `width` and no taller than
// `height` for `text`, in pixels of the paint device.
QFont fittingFont(const QString &text, double width, double height)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleStrategy(QFont::PreferAntialias);
    double pixels = std::max(4.0, height);
    font.setPixelSize(int(pixels));
    // Each round shrinks the size by 8 %: from 40 pixels it tries 40, 36 and 33, the fraction
    // dropped only for the font. At about 4 pixels it gives up, so a very long text can still be
    // too wide.
    while (pixels > 4) {
        const QFontMetricsF metrics(font);
        if (metrics.horizontalAdvance(text) <= width && metrics.height() <= height)
            break;
        pixels *= 0.92;
        font.setPixelSize(int(pixels));
    }
    return font;
}

// Paints the whole label into `page` (device pixels). Wide labels put the
// code on the left and the text beside it; tall ones the code above.
void paintLabel(QPainter &painter, const QRectF &page, const QrCode &code, const LabelContent &content)
{
    painter.fillRect(page, Qt::white);
    const bool wide = page.width() >= page.height();
    // The code gets at most half the width of a wide label or 60 % of the height of a tall one.
    // For 600 x 360 pixels side is 300; a code 25 modules wide needs 33 with its quiet zones, so a
    // module is 9 pixels and codeSide 297.
    const double side = wide ? std::min(page.height(), page.width() * 0.5) : std::min(page.width(), page.height() * 0.6);
    const int modules = code.width + 2 * QuietZoneModules;
    // Whole device pixels per module keep the modules sharp in a PNG.
    const double module = std::max(1.0, std::floor(side / modules));
    const QPointF origin = page.topLeft() + QPointF(QuietZoneModules * module, QuietZoneModules * module);
    // With a pen, each square would get an outline and grow into its light neighbours.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (int y = 0; y < code.width; ++y) {
        for (int x = 0; x < code.width; ++x) {
            if (code.dark[qsizetype(y) * code.width + x])
                painter.drawRect(QRectF(origin.x() + x * module, origin.y() + y * module, module, module));
        }
    }

    const double codeSide = modules * module;
    const QRectF textArea = wide ? QRectF(page.left() + codeSide, page.top(), page.width() - codeSide, page.height())
                                 : QRectF(page.left(), page.top() + codeSide, page.width(), page.height() - codeSide);
    const double margin = QuietZoneModules * module;
    // A wide label needs no left margin here, as codeSide already holds the code's right quiet
    // zone. In the 600 x 360 example inner is 267 x 288 pixels, so each of the four lines gets 72.
    const QRectF inner = textArea.adjusted(0, margin, -margin, -margin);
    const QStringList lines{QStringLiteral("ID"), content.deviceId, QStringLiteral("MAC"), content.mac};
    const double lineHeight = inner.height() / lines.size();
    // The pen was switched off for the modules; without one drawText would paint nothing.
    painter.setPen(Qt::black);
    for (int i = 0; i < lines.size(); ++i) {
        // The captions are smaller than the values they name.
        const bool caption = i % 2 == 0;
        painter.setFont(fittingFont(lines[i], inner.width(), lineHeight * (caption ? 0.6 : 0.95)));
        const QRectF line(inner.left(), inner.top() + i * lineHeight, inner.width(), lineHeight);
        painter.drawText(line, Qt::AlignLeft | (caption ? Qt::AlignBottom : Qt::AlignVCenter), lines[i]);
    }
}

QSize pixelSize(const LabelSize &size, int dpi)
{
    return QSize(qRound(size.widthMm / MmPerInch * dpi), qRound(size.heightMm / MmPerInch * dpi));
}

// The label as an image (white, the code and the text black), or why it
// cannot be made (a text too long for a QR code).
Result<QImage> renderLabel(const LabelContent &content, const LabelSize &size)
{
    Result<QrCode> code = encode(labelCode(content));
    if (!code)
        return code.error();
    QImage image(pixelSize(size, LabelDpi), QImage::Format_RGB32);
    // Stores the resolution in the image, so that it carries the label's real size; 300 dpi would
    // be 11811 dots per metre.
    const int dotsPerMetre = qRound(LabelDpi / MmPerInch * 1000);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    QPainter painter(&image);
    paintLabel(painter, QRectF(QPointF(0, 0), QSizeF(image.size())), *code, content);
    painter.end();
    return image.convertToFormat(QImage::Format_Grayscale8);
}

} // namespace

Result<LabelSize> parseLabelSize(const QString &text)
{
    // Accepts plain decimals with a point and blanks around either number, such as "62.5 X 29"; a
    // sign, a unit or a decimal comma fails the match.
    static const QRegularExpression form(QStringLiteral(R"(^\s*(\d+(?:\.\d+)?)\s*[xX]\s*(\d+(?:\.\d+)?)\s*$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return Failure{QStringLiteral("\"%1\" is no label size: give width x height in millimetres, e.g. 50x30").arg(text)};
    const LabelSize size{match.captured(1).toDouble(), match.captured(2).toDouble()};
    for (const double mm : {size.widthMm, size.heightMm}) {
        if (mm < MinLabelMm || mm > MaxLabelMm)
            return Failure{QStringLiteral("the label size %1 mm is out of range: each side must be %2 to %3 mm")
                               .arg(labelSizeText(size))
                               .arg(MinLabelMm)
                               .arg(MaxLabelMm)};
    }
    return size;
}

QString labelSizeText(const LabelSize &size)
{
    return QStringLiteral("%1x%2").arg(size.widthMm).arg(size.heightMm);
}

Result<LabelFormat> parseLabelFormat(const QString &text)
{
    const QString lower = text.trimmed().toLower();
    if (lower == QLatin1StringView("png"))
        return LabelFormat::Png;
    if (lower == QLatin1StringView("pdf"))
        return LabelFormat::Pdf;
    return Failure{QStringLiteral("\"%1\" is no label format: give png or pdf").arg(text)};
}

QString labelFormatText(LabelFormat format)
{
    return format == LabelFormat::Png ? QStringLiteral("png") : QStringLiteral("pdf");
}

// An empty setting keeps the default of LabelSettings, while a malformed one fails the whole call.
// The folder is only named here; writeLabel or prepareLabelsFolder makes it.
Result<LabelSettings> labelSettings(const Settings &settings)
{
    LabelSettings label;
    if (!settings.labelSize.isEmpty()) {
        const Result<LabelSize> size = parseLabelSize(settings.labelSize);
        if (!size)
            return Failure{settingName(SettingSources::LabelSize) + QStringLiteral(": ") + size.error().reason};
        label.size = *size;
    }
    if (!settings.labelFormat.isEmpty()) {
        const Result<LabelFormat> format = parseLabelFormat(settings.labelFormat);
        if (!format)
            return Failure{settingName(SettingSources::LabelFormat) + QStringLiteral(": ") + format.error().reason};
        label.format = *format;
    }
    label.folder = settings.labelsFolder.isEmpty()
                       ? QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                             .filePath(QStringLiteral("IXO labels"))
                       : settings.labelsFolder;
    return label;
}

QString labelCode(const LabelContent &content)
{
    // This text goes into the QR code and the PDF title. Both values are filled in one pass, so a
    // %2 inside an id stays as it is.
    return QStringLiteral("ID:%1 MAC:%2").arg(content.deviceId, content.mac);
}

QString labelFileName(const LabelContent &content, LabelFormat format)
{
    // Device ids come from the device: only letters, digits, "-" and "_"
    // reach the file name, so no id can name another folder.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]"));
    QString mac = content.mac;
    // Colons go first, or the replacement below would turn each into an underscore: id "A/1" with
    // MAC "0A:1B" gives A_1_0A1B.png.
    mac.remove(u':');
    QString name = QStringLiteral("%1_%2").arg(content.deviceId, mac);
    name.replace(unsafe, QStringLiteral("_"));
    return name + u'.' + labelFormatText(format);
}

// Early returns leave the QSaveFile uncommitted, which discards what was written and keeps an
// earlier label of the same name.
Result<QString> writeLabel(const LabelContent &content, const QString &folder, const LabelSize &size,
                           LabelFormat format)
{
    if (!QDir().mkpath(folder))
        return Failure{QStringLiteral("cannot make the labels folder %1").arg(QDir::toNativeSeparators(folder))};
    const QString path = QDir(folder).absoluteFilePath(labelFileName(content, format));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Failure{QStringLiteral("cannot write the label %1: %2").arg(QDir::toNativeSeparators(path), file.errorString())};
    if (format == LabelFormat::Png) {
        Result<QImage> image = renderLabel(content, size);
        if (!image)
            return image.error();
        if (!image->save(&file, "PNG"))
            return Failure{QStringLiteral("cannot write the label %1").arg(QDir::toNativeSeparators(path))};
    } else {
        Result<QrCode> code = encode(labelCode(content));
        if (!code)
            return code.error();
        QPdfWriter pdf(&file);
        pdf.setCreator(QStringLiteral("IXO Config"));
        pdf.setTitle(labelCode(content));
        // At LabelDpi one paint unit equals one PNG pixel, so the same pixel rectangle fills the
        // page in both formats.
        pdf.setResolution(LabelDpi);
        // Portrait keeps width and height as given, even for a wide label, and the zero margins
        // put the painter's origin at the page corner.
        pdf.setPageLayout(QPageLayout(QPageSize(QSizeF(size.widthMm, size.heightMm), QPageSize::Millimeter),
                                      QPageLayout::Portrait, QMarginsF()));
        QPainter painter(&pdf);
        paintLabel(painter, QRectF(QPointF(0, 0), QSizeF(pixelSize(size, LabelDpi))), *code, content);
        // Ending the painter completes the PDF, so it has to come before commit.
        painter.end();
    }
    // Puts the finished file in place of any earlier one; a write error met while the PDF was
    // painted also makes this fail.
    if (!file.commit())
        return Failure{QStringLiteral("cannot write the label %1: %2").arg(QDir::toNativeSeparators(path), file.errorString())};
    return path;
}

Result<QString> writeLabel(const LabelContent &content, const LabelSettings &settings)
{
    return writeLabel(content, settings.folder, settings.size, settings.format);
}

// Finds a bad folder without making a label. An existing folder passes mkpath, so its write
// permission is checked separately.
Result<void> prepareLabelsFolder(const QString &folder)
{
    const QString shown = QDir::toNativeSeparators(folder);
    if (!QDir().mkpath(folder))
        return Failure{QStringLiteral("cannot make the labels folder %1").arg(shown)};
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isWritable())
        return Failure{QStringLiteral("cannot write labels into %1: the folder is not writable").arg(shown)};
    return {};
}
