#pragma once

#include "model/result.h"

#include <QString>

// A label for a provisioned board: its device id and MAC in print and in a
// QR code, at the size of the label printer's labels. The label holds
// nothing secret.

struct Settings;

// A label's size in millimetres.
struct LabelSize
{
    double widthMm = 50;
    double heightMm = 30;
};

// The label sizes a label printer takes: 15 to 200 mm each way.
inline constexpr double MinLabelMm = 15;
inline constexpr double MaxLabelMm = 200;

// "50x30" (width x height in millimetres; "x" or "X", decimals allowed).
Result<LabelSize> parseLabelSize(const QString &text);
QString labelSizeText(const LabelSize &size);

enum class LabelFormat { Png, Pdf };

// "png" or "pdf".
Result<LabelFormat> parseLabelFormat(const QString &text);
QString labelFormatText(LabelFormat format);

// How this installation's labels are made.
struct LabelSettings
{
    LabelSize size;
    LabelFormat format = LabelFormat::Pdf;
    QString folder; // where the production view writes them
};

// The labelSize, labelFormat and labelsFolder settings, or what is wrong
// with one of them, naming the setting.
Result<LabelSettings> labelSettings(const Settings &settings);

// What a label shows of one board.
struct LabelContent
{
    QString deviceId;
    QString mac;
};

// The text of the QR code: one line a scanner types as it is,
// "ID:<device id> MAC:<mac>".
QString labelCode(const LabelContent &content);

// The dots per inch of labels: what label printers print at.
inline constexpr int LabelDpi = 300;

// The file name of a board's label: its device id and MAC, with any
// character that could steer the path replaced by "_".
QString labelFileName(const LabelContent &content, LabelFormat format);

// Writes the label into `folder` (made when missing) and returns the file's
// path; an existing label of the board is replaced whole, never half
// written. PNG labels are images at LabelDpi (white, the code and the text
// black, gray levels only); PDF labels are one page of the label's size.
Result<QString> writeLabel(const LabelContent &content, const QString &folder, const LabelSize &size,
                           LabelFormat format);

// The same, as the installation's label settings say, into their folder.
Result<QString> writeLabel(const LabelContent &content, const LabelSettings &settings);

// Makes the labels folder when missing and checks it can be written, so a
// run that writes labels is refused before its first board rather than
// after it.
Result<void> prepareLabelsFolder(const QString &folder);
