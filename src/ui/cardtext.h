#pragma once

#include "model/deviceentry.h"
#include "model/payload.h"

#include <QList>
#include <QString>
#include <QStringList>

// What a device card shows, worked out from its entry without any widget:
// the card widgets draw this, and the tests read it.

// One group of texts: columns side by side, each a list of texts from top
// to bottom.
using CardGroup = QList<QStringList>;

// A section of a card: its groups from left to right, and whether a value it
// wanted to show is missing from the payload.
struct CardSection
{
    QList<CardGroup> groups;
    bool invalid = false;
};

struct CardContent
{
    enum class Layout {
        Empty,     // no template for the type code: no frame, no content
        General,   // "id:", header, template label and a section
        IrHub,     // header, transmitter and receiver pins
        StopInput, // the stop input row
        Fan,       // the fan row
    };

    Layout layout = Layout::Empty;
    int typeCode = -1;            // -1 when "data" does not decode
    QString templateName;         // "" without a template
    QString idText;               // "id:" and the entry's "idc"
    bool showId = false;
    bool showHeader = false;      // name button and icon
    QString name;                 // the entry's "name"
    int iconIndex = -1;           // -1: no image
    QString templateLabel;        // "name:" and the template's name; "" when not shown
    CardSection section;
    // "data" is missing, does not decode, or is too short for what the card
    // shows: the card says "invalid data" in place of the missing values.
    bool invalid = false;
};

// What the card is called for a screen reader and in the remove dialog: the
// entry's name and its template's name ("Switch, Relay").
QString cardLabel(const CardContent &content);

// The active level of a byte: "Active_HIGH" for 0, "Active_LOW" otherwise.
QString activeLevel(int value);

// The card of one entry, after every rule of the device cards.
CardContent describeCard(const DeviceEntry &entry);

// The sections, by the names of the parts of a card that build them.
CardSection oldwidgetDefault(const Payload &payload, const QString &templateName,
                             const QString &templateType);
CardSection data6(const Payload &payload);
CardSection data11(const Payload &payload);
CardSection data17(const Payload &payload);
CardSection irhb(const Payload &payload);
CardSection stopbut(const Payload &payload);
CardSection data13(const Payload &payload);

// The mark shown in place of missing values.
inline const QString &invalidDataText()
{
    static const QString text = QStringLiteral("invalid data");
    return text;
}
