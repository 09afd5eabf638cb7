/*
 * Lets the user edit one entry of the configured device list, through small dialogs and an icon
 * menu. showImageMenu checks the entry's index, reads its stored texts, and lets the first byte of
 * its decoded data choose between a name, an analog and a serial sensor dialog. A dialog fills a
 * box with fields, is pushed on the host as a centred route, and only then gets its OK and delete
 * buttons, because their handlers need the route. OK hands the field texts to an apply callback
 * that writes to the ConfigState, while delete calls the state directly. The handlers keep a
 * reference to the state and the entry's index, so the state must outlive an open dialog.
 */
#include "ui/propertydialogs.h"

#include "app/configstate.h"
#include "model/entryprops.h"
#include "model/payload.h"
#include "model/typecode.h"
#include "ui/icons.h"
#include "ui/popupmenu.h"
#include "ui/routes.h"
#include "ui/selectors.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The white box of a dialog without title; its content column is returned
// through `column`.
QFrame *dialogBox(const QString &objectName, QVBoxLayout **column)
{
    auto *box = new QFrame;
    box->setObjectName(objectName);
    // The rule names this one box because a bare QFrame rule would also match the labels inside
    // it: QLabel is itself a QFrame.
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border-radius: 16px; }").arg(objectName));
    box->setMinimumWidth(320);
    // Built on the box, the layout makes the box the parent of what is added to the column later.
    // That is why the buttons can still be added after the box has been pushed, and why findChild
    // on the box reaches them.
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(24, 20, 16, 8);
    layout->setSpacing(8);
    *column = layout;
    return box;
}

QLabel *fieldLabel(const QString &text)
{
    auto *label = new QLabel(text);
    IXOFont::black14().apply(label);
    return label;
}

QLineEdit *textField(const QString &hint, const QString &text)
{
    auto *field = new QLineEdit(text);
    // The hint doubles as object name, placeholder and accessible name, so changing it also
    // changes the name the field is found by.
    field->setObjectName(hint);
    field->setPlaceholderText(hint);
    field->setAccessibleName(hint);
    return field;
}

// Rewrites a field's text after a user edit when `filter` changes it,
// keeping the cursor where the kept characters end.
void filterEdits(QLineEdit *field, QString (*filter)(const QString &))
{
    // textEdited comes from typing and pasting but not from setText, so the rewrite below does not
    // call this handler again.
    QObject::connect(field, &QLineEdit::textEdited, field, [field, filter](const QString &text) {
        const QString kept = filter(text);
        if (kept == text)
            return;
        const int cursor = field->cursorPosition();
        // Filtering only the text left of the cursor tells how many characters before it survive.
        // With a filter that drops letters, "1a2" with the cursor at 2 becomes "12", and the
        // prefix "1a" becomes "1", so the cursor goes to 1. It is read before setText, which moves
        // it.
        const int before = filter(text.left(cursor)).size();
        field->setText(kept);
        // The bound holds the cursor inside the text should the prefix, filtered alone, keep more
        // than the whole does.
        field->setCursorPosition(qMin(before, int(kept.size())));
    });
}

QLineEdit *limitField(const QString &hint, std::optional<qint64> value)
{
    // A limit that is not set shows as a blank field, not as 0. The filter acts on edits only, so
    // the starting text appears as given.
    QLineEdit *field = textField(hint, value ? QString::number(*value) : QString());
    filterEdits(field, &digitsOnly);
    return field;
}

// "OK" and the delete button, right-aligned under the content.
void addActions(QVBoxLayout *column, Route *route, ConfigState &state, int position, std::function<void()> ok)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *okButton = new QPushButton(QStringLiteral("OK"));
    okButton->setObjectName(QStringLiteral("ok"));
    okButton->setFlat(true);
    okButton->setCursor(Qt::PointingHandCursor);
    okButton->setStyleSheet(QStringLiteral("QPushButton { color: %1; padding: 8px 16px; border: none; }"
                                           "QPushButton:focus { background: rgba(224, 87, 8, 30); border-radius: 4px; }")
                                .arg(cssColour(ColorManager::IxoTextColor)));
    auto *deleteButton = new QToolButton;
    deleteButton->setObjectName(QStringLiteral("delete"));
    deleteButton->setIcon(assetIcon(QStringLiteral(":/assets/ui/delete.png")));
    deleteButton->setIconSize(QSize(24, 24));
    deleteButton->setAutoRaise(true);
    deleteButton->setFocusPolicy(Qt::StrongFocus);
    deleteButton->setToolTip(QStringLiteral("Delete"));
    deleteButton->setAccessibleName(QStringLiteral("Delete"));
    row->addWidget(okButton);
    row->addWidget(deleteButton);
    column->addLayout(row);

    // The route is the context of both connections, so they end with it.
    QObject::connect(okButton, &QPushButton::clicked, route, [route, ok = std::move(ok)] {
        // A route already dismissed ignores the click, so a second one cannot apply the fields
        // again.
        if (route->isDismissed())
            return;
        // Runs before the dismissal, because the callback still reads the fields of the box.
        ok();
        route->dismiss();
    });
    QObject::connect(deleteButton, &QToolButton::clicked, route, [route, &state, position] {
        // Matters more here than for OK: a repeated removal would use the same index, which may by
        // then belong to another entry.
        if (route->isDismissed())
            return;
        state.changetimerremove(position);
        route->dismiss();
    });
}

Route *pushDialog(RouteHost &host, QWidget *box, const QString &name)
{
    Route::Options options;
    options.placement = Route::Placement::Center;
    options.accessibleName = name;
    return host.push(box, options);
}

} // namespace

QWidget *showImageMenu(RouteHost &host, ConfigState &state, int position, const QString &what, QWidget *icon)
{
    // With three entries, positions 0 to 2 pass; anything else opens nothing, and the indexing
    // below relies on that.
    if (position < 0 || size_t(position) >= state.deviceList().size())
        return nullptr;
    // Decided before the data is looked at, so the icon can be changed even when the data does not
    // decode. Both words are compared with their case: "Icon" and "name" match, "Name" returns
    // null.
    if (what == u"Icon")
        return openIconMenu(host, state, position, icon);
    if (what != u"name")
        return nullptr;

    // The reference serves only to read the texts now. The callbacks below keep the position
    // instead, since they run long after this function has returned.
    const DeviceEntry &entry = state.deviceList()[size_t(position)];
    const QString name = entryText(entry, "name").value_or(QString());
    const QString data = entryText(entry, "data").value_or(QString());
    const std::optional<Payload> payload = hexStringToList(data);
    // Only the dialogs of analog and serial sensors write "data"; without a
    // usable payload the entry can still be renamed, and the log says why
    // nothing more is offered.
    if (!payload || payload->isEmpty()) {
        state.log(QStringLiteral("entry %1: its data \"%2\" does not decode; only the name can be edited")
                      .arg(position)
                      .arg(data));
        return showInputDialog(host, state, position, [&state, position](const QString &text) {
            state.applyName(position, text);
        }, name);
    }
    const std::optional<qint64> min = parseLimit(entryText(entry, "Min").value_or(QString()));
    const std::optional<qint64> max = parseLimit(entryText(entry, "Max").value_or(QString()));
    const TypeCode type = typeCodeOf(payload->at(0));
    // The kind is the byte at index 4, so at least five bytes are needed. An analog payload of one
    // to four bytes is logged below and ends in the name dialog at the bottom.
    if (type == TypeCode::AnalogSensor && payload->size() > 4) {
        // Copied because the callback outlives the local payload. Each apply from this dialog
        // therefore starts from the bytes as they were when it opened, also when a kind was
        // applied before OK.
        const Payload bytes = *payload;
        return showInputDialogminmax(
            host, state, position,
            [&state, position, bytes](const QString &n, const QString &lo, const QString &hi, int kind) {
                state.applyAnalog(position, bytes, n, lo, hi, kind);
            },
            name, min, max, payload->at(4));
    }
    if (type == TypeCode::AnalogSensor)
        state.log(QStringLiteral("entry %1: its data \"%2\" has no analog kind; only the name can be edited")
                      .arg(position)
                      .arg(data));
    if (type == TypeCode::SerialSensor) {
        const Payload bytes = *payload;
        // Mind the two orders: the callback receives unit, step, vari, but the dialog takes vari,
        // unit, step. They are all strings, so the compiler does not notice a swap.
        return showInputDialogminmaxsensors(
            host, state, position,
            [&state, position, bytes](const QString &n, const QString &lo, const QString &hi, const QString &unit,
                                      const QString &step, const QString &vari) {
                state.applySerialSensor(position, bytes, n, lo, hi, unit, step, vari);
            },
            name, min, max, entryText(entry, "vari").value_or(QString()),
            entryText(entry, "Unit").value_or(QString()), entryText(entry, "step").value_or(QString()));
    }
    // Reached by the types without a dialog of their own and by analog entries too short to hold a
    // kind.
    return showInputDialog(host, state, position, [&state, position](const QString &text) {
        state.applyName(position, text);
    }, name);
}

PopupMenu *openIconMenu(RouteHost &host, ConfigState &state, int position, QWidget *icon)
{
    QList<PopupMenu::Item> items;
    const QList<IconInfo> &icons = iconsSWITCH();
    // An item's place in the menu is used as the icon's index when it is picked, so no icon may be
    // skipped or reordered. One whose image is missing still gets its item, with a square size.
    for (int index = 0; index < icons.size(); ++index) {
        const QPixmap image = iconPixmap(index);
        // A 100x50 image with a preferred width of 60 is shown at 60x30; a 100x100 one is held by
        // the height of 40 and comes out at 40x40, narrower than preferred.
        const int width = icons.at(index).preferredWidth;
        // The image at its display width, never taller than its 48-pixel item.
        QSize size = image.isNull() ? QSize(width, width) : image.size().scaled(width, 40, Qt::KeepAspectRatio);
        items << PopupMenu::Item{QString(), QIcon(image), size, QStringLiteral("Icon %1").arg(index)};
    }
    auto *menu = new PopupMenu(items, icon ? icon : static_cast<QWidget *>(&host));
    menu->setAccessibleName(QStringLiteral("Icons"));
    // With the state as context, a pick does nothing once the state is gone.
    QObject::connect(menu, &PopupMenu::picked, &state, [&state, position](int index) {
        state.setIcon(position, index);
    });
    // Opens from the host's top left corner, wherever the icon is.
    menu->popupAt(host.mapToGlobal(QPoint(0, 0)));
    return menu;
}

Route *showInputDialog(RouteHost &host, ConfigState &state, int position, NameApply apply, const QString &name)
{
    QVBoxLayout *column = nullptr;
    QFrame *box = dialogBox(QStringLiteral("nameDialog"), &column);
    QLineEdit *nameField = textField(QStringLiteral("Name"), name);
    column->addWidget(nameField);
    Route *route = pushDialog(host, box, QStringLiteral("Name"));
    addActions(column, route, state, position, [nameField, apply] {
        if (apply)
            apply(nameField->text());
    });
    // Return goes through the OK button rather than calling `apply` itself, so it shares the
    // dismissed check and the closing. The button is looked up by object name at the key press;
    // renaming it in addActions would silently disable Return.
    QObject::connect(nameField, &QLineEdit::returnPressed, box, [box] {
        if (auto *ok = box->findChild<QPushButton *>(QStringLiteral("ok")))
            ok->click();
    });
    nameField->setFocus(Qt::PopupFocusReason);
    return route;
}

Route *showInputDialogminmax(RouteHost &host, ConfigState &state, int position, AnalogApply apply,
                             const QString &name, std::optional<qint64> min, std::optional<qint64> max,
                             int kind)
{
    QVBoxLayout *column = nullptr;
    QFrame *box = dialogBox(QStringLiteral("analogDialog"), &column);
    QLineEdit *nameField = textField(QStringLiteral("Name"), name);
    QLineEdit *minField = limitField(QStringLiteral("Min"), min);
    QLineEdit *maxField = limitField(QStringLiteral("Max"), max);
    // The kind as the dialog holds it: decimal text, "" counting as 0.
    auto kindText = std::make_shared<QString>(QString::number(kind));

    column->addWidget(fieldLabel(QStringLiteral("Name")));
    column->addWidget(nameField);
    column->addWidget(fieldLabel(QStringLiteral("Type")));
    SelectorBox *selector = selectorsx(*kindText, {QStringLiteral("Voltage"), QStringLiteral("percentage")}, {});
    column->addWidget(selector);
    column->addWidget(fieldLabel(QStringLiteral("Min")));
    column->addWidget(minField);
    column->addWidget(fieldLabel(QStringLiteral("MAX")));
    column->addWidget(maxField);

    // Copies the widget pointers and the shared pointer, not the texts, so the values are read
    // when it runs. A plain QString captured by copy would keep the kind the dialog opened with.
    auto run = [=] {
        if (apply)
            apply(nameField->text(), minField->text(), maxField->text(), kindText->toInt());
    };
    // Choosing a kind applies at once and keeps the dialog open.
    QObject::connect(selector, &SelectorBox::picked, box, [=](const QString &option) {
        *kindText = analogKindCode(option);
        // Needs the new kind stored first. It applies the name and limits typed so far along with
        // the kind, and closing the dialog without OK does not take that back.
        run();
        // The text is derived from the stored code, so the box shows the kind that was applied.
        selector->setCurrent(analogKindText(*kindText));
    });
    Route *route = pushDialog(host, box, QStringLiteral("Analog sensor"));
    addActions(column, route, state, position, run);
    nameField->setFocus(Qt::PopupFocusReason);
    return route;
}

Route *showInputDialogminmaxsensors(RouteHost &host, ConfigState &state, int position, SensorApply apply,
                                    const QString &name, std::optional<qint64> min,
                                    std::optional<qint64> max, const QString &vari, const QString &unit,
                                    const QString &step)
{
    QVBoxLayout *column = nullptr;
    QFrame *box = dialogBox(QStringLiteral("sensorDialog"), &column);
    QLineEdit *nameField = textField(QStringLiteral("Name"), name);
    QLineEdit *unitField = textField(QStringLiteral("Unit"), unit);
    // Like the limits, the unit is filtered on user edits only; a stored unit is shown unchanged.
    filterEdits(unitField, &limitUnit);
    QLineEdit *minField = limitField(QStringLiteral("Min"), min);
    QLineEdit *maxField = limitField(QStringLiteral("Max"), max);
    // Step and kind are shared strings, so the handlers that change them and the apply that reads
    // them see one value.
    auto stepValue = std::make_shared<QString>(step);
    auto kind = std::make_shared<QString>(vari);

    auto *stepLabel = new QLabel(QStringLiteral("step:") + step);
    stepLabel->setObjectName(QStringLiteral("stepLabel"));
    // The step comes from the entry; as plain text it cannot be taken for markup.
    stepLabel->setTextFormat(Qt::PlainText);
    IXOFont::black14().apply(stepLabel);
    auto *slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(QStringLiteral("stepSlider"));
    slider->setAccessibleName(QStringLiteral("step"));
    slider->setRange(1, StepPositions);
    // The default page step of 10 would jump over positions.
    slider->setPageStep(1);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(1);
    // A step without a position puts the handle at the far end. The valueChanged handler is
    // connected only further down, so this call leaves the step text alone: OK without touching
    // the slider hands back the stored step.
    slider->setValue(stepPosition(step).value_or(StepPositions));
    // The value shown above the handle while it is dragged.
    auto *bubble = new QLabel(box);
    bubble->setObjectName(QStringLiteral("stepBubble"));
    bubble->setAlignment(Qt::AlignCenter);
    bubble->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border-radius: 10px; padding: 2px 6px; }")
                              .arg(cssColour(ColorManager::IxoTextColor)));
    // Hidden explicitly, or it would appear together with the box. It is a child of the box but
    // not in the column, so it can float over the fields.
    bubble->hide();

    SelectorBox *selector = selectorsxxx(*kind, {QStringLiteral("int"), QStringLiteral("bool"), QStringLiteral("double")}, {});
    column->addWidget(fieldLabel(QStringLiteral("Name")));
    column->addWidget(nameField);
    column->addWidget(fieldLabel(QStringLiteral("Type")));
    column->addWidget(selector);
    column->addWidget(stepLabel);
    column->addWidget(slider);
    column->addWidget(fieldLabel(QStringLiteral("Unit")));
    column->addWidget(unitField);
    column->addWidget(fieldLabel(QStringLiteral("Min")));
    column->addWidget(minField);
    column->addWidget(fieldLabel(QStringLiteral("MAX")));
    column->addWidget(maxField);

    auto placeBubble = [box, slider, bubble] {
        // The style decides where the handle is drawn, so it is asked with the slider's present
        // state instead of computing the place from the value.
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->sliderPosition();
        option.sliderValue = slider->value();
        const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
        bubble->setText(stepText(slider->sliderPosition()));
        // Sized to the new text first, since the placement below uses its width and height.
        bubble->adjustSize();
        // Centres the bubble on the handle but keeps it within the slider. With a slider 200 wide
        // and a bubble 40 wide, a handle centre at 10 gives -10, raised to 0, and one at 195 gives
        // 175, cut to 160. The inner qMax keeps the upper bound from going below 0 when the bubble
        // is the wider one.
        const int x = qBound(0, handle.center().x() - bubble->width() / 2, qMax(0, slider->width() - bubble->width()));
        // The bubble's bottom meets the slider's top edge; mapTo is needed because the bubble is
        // positioned in the box's coordinates.
        bubble->move(slider->mapTo(box, QPoint(x, -bubble->height())));
        // The fields joined the box after the bubble and would otherwise cover it.
        bubble->raise();
    };
    // The entry changes only with an apply; the slider only sets the
    // dialog's step text.
    QObject::connect(slider, &QSlider::valueChanged, box, [=](int position) {
        *stepValue = stepText(position);
        // `position` is the slider's here and hides the entry's index of the same name.
        stepLabel->setText(QStringLiteral("step:") + *stepValue);
        // Changes by key or wheel update the label alone; the bubble belongs to dragging.
        if (slider->isSliderDown())
            placeBubble();
    });
    // A press that does not move the handle emits no valueChanged, so the bubble is placed here
    // too, before it is shown.
    QObject::connect(slider, &QSlider::sliderPressed, box, [=] {
        placeBubble();
        bubble->show();
    });
    QObject::connect(slider, &QSlider::sliderReleased, bubble, &QLabel::hide);

    auto run = [=] {
        if (apply)
            apply(nameField->text(), minField->text(), maxField->text(), unitField->text(), *stepValue, *kind);
    };
    QObject::connect(selector, &SelectorBox::picked, box, [=](const QString &option) {
        *kind = option;
        // As in the analog dialog, a pick applies all fields at once, including a step chosen on
        // the slider but not yet confirmed with OK, and the dialog stays open.
        run();
        selector->setCurrent(*kind);
    });
    Route *route = pushDialog(host, box, QStringLiteral("Serial sensor"));
    addActions(column, route, state, position, run);
    nameField->setFocus(Qt::PopupFocusReason);
    return route;
}
