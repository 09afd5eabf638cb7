/*
 * Turns the hex text of one entry into a column of selector rows and turns each pick back into hex
 * text. The constructor decodes the text into m_payload, derives m_rows from it and builds one
 * selector box for each row, so m_rows and m_boxes share their index. A pick runs through
 * onPick(), which changes one payload byte, has refresh() bring the boxes up to date and then
 * hands the whole text to the write-back. The editpin() functions put the editor on a route at the
 * bottom of the host.
 */
#include "ui/pineditor.h"

#include "app/configstate.h"
#include "ui/routes.h"
#include "ui/selectors.h"
#include "ui/theme.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

PinEditor::PinEditor(int position, const QString &data, const QString &chip, WriteBack writeBack,
                     int windowHeight, Context context, QWidget *parent)
    : QFrame(parent)
    , m_position(position)
    , m_chip(chip)
    , m_writeBack(std::move(writeBack))
{
    setObjectName(QStringLiteral("pinEditor"));
    setAccessibleName(QStringLiteral("Add Device"));
    // Half the window by integer division, 801 giving 400; the lower bound keeps a window height
    // of 0 or 1 from giving a sheet of height 0.
    setFixedHeight(qMax(1, windowHeight / 2));
    setStyleSheet(QStringLiteral("QFrame#pinEditor { background: %1; border-radius: 20px; }")
                      .arg(cssColour(ColorManager::backgroundColor)));

    if (context.log)
        context.log(chip);
    // When decoding fails, m_rows stays empty: the loop below adds nothing and the sheet shows its
    // title alone.
    if (const std::optional<Payload> decoded = hexStringToList(data)) {
        // A short payload from a file gets two more bytes; the entry sees
        // them with the first pick.
        m_payload = extendForEditing(*decoded);
        m_decoded = true;
        m_rows = pinFormRows(m_payload, m_chip);
    } else if (context.log) {
        context.log(QStringLiteral("pin editor: the data \"%1\" is no hex text, nothing to edit").arg(data));
    }

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("pinEditorBody"));
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 14, 0, 14);
    layout->setSpacing(6);
    auto *title = new QLabel(QStringLiteral("Add Device"));
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignHCenter);
    IXOFont::pagetitleb().apply(title);
    layout->addWidget(title);

    // The lambda keeps the index, not the row, so onPick() looks the row up afresh after refresh()
    // has changed it.
    for (int index = 0; index < m_rows.size(); ++index) {
        const PinRow &row = m_rows.at(index);
        QStringList labels;
        for (const QString &choice : row.choices)
            labels << (row.pins ? choiceLabel(choice, context.pinUsers) : displayValue(choice));
        QWidget *line = selectors(row.title, row.current, row.choices,
                                  [this, index](const QString &handedOn) { onPick(index, handedOn); }, labels);
        // The result is added even if it is null, since skipping it would shift every later box
        // against its row; refresh() tests for null.
        m_boxes << line->findChild<SelectorBox *>();
        layout->addWidget(line);
    }
    layout->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("pinEditorScroll"));
    scroll->setWidget(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QWidget#pinEditorBody { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
}

// Takes the first row with this title.
SelectorBox *PinEditor::selector(const QString &title) const
{
    for (int index = 0; index < m_rows.size(); ++index) {
        if (m_rows.at(index).title == title)
            return m_boxes.value(index);
    }
    return nullptr;
}

// Each test that fails returns before the payload is touched, so a refused pick calls no
// write-back. With row.byte 4, a payload of 4 bytes refuses and one of 5 accepts.
void PinEditor::onPick(int index, const QString &handedOn)
{
    if (index < 0 || index >= m_rows.size())
        return;
    const PinRow &row = m_rows.at(index);
    // A short payload from a file may lack the row's byte: the pick then
    // changes nothing, neither here nor in the entry.
    if (row.byte >= m_payload.size())
        return;
    const std::optional<int> value = encodePick(row, handedOn);
    if (!value)
        return;
    m_payload[row.byte] = *value;
    // The boxes are brought up to date first, so they already show the new value when the callback
    // runs.
    refresh();
    if (m_writeBack)
        m_writeBack(byteListToHexString(m_payload), m_position);
}

void PinEditor::refresh()
{
    // Picks never change the type code or the analog kind, so the rows stay
    // the same; only their shown values follow the payload.
    const QList<PinRow> rows = pinFormRows(m_payload, m_chip);
    // Only `current` is copied. Titles, choices and byte positions stay those the boxes were built
    // with.
    for (int index = 0; index < rows.size() && index < m_boxes.size(); ++index) {
        m_rows[index].current = rows.at(index).current;
        if (m_boxes.at(index))
            m_boxes.at(index)->setCurrent(displayValue(rows.at(index).current));
    }
}

Route *editpin(RouteHost &host, int position, const QString &data, const QString &chip,
               PinEditor::WriteBack writeBack, PinEditor::Context context)
{
    auto *editor = new PinEditor(position, data, chip, std::move(writeBack), host.height(), std::move(context));
    Route::Options options;
    options.placement = Route::Placement::Bottom;
    options.dragToDismiss = true;
    options.accessibleName = QStringLiteral("Add Device");
    return host.push(editor, options);
}

// Returns nullptr for a position outside the list, such as 3 with three entries. The callbacks
// hold `state` by reference, so it must outlive the editor.
Route *editpin(RouteHost &host, ConfigState &state, int position)
{
    if (position < 0 || size_t(position) >= state.deviceList().size())
        return nullptr;
    const DeviceEntry &entry = state.deviceList()[size_t(position)];
    PinEditor::Context context;
    context.pinUsers = mainPinUsers(state.deviceList(), position);
    context.log = [&state](const QString &line) { state.log(line); };
    return editpin(host, position, entryText(entry, "data").value_or(QString()), state.ct(),
                   [&state](const QString &data, int at) { state.Callback(data, at); }, std::move(context));
}
