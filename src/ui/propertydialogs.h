#pragma once

#include <QString>

#include <functional>
#include <optional>

class ConfigState;
class PopupMenu;
class QWidget;
class Route;
class RouteHost;

// The entry property editors opened from a card: the icon menu and the
// name, analog and serial-sensor dialogs. Every apply goes through the
// state's operations, so it reaches the entry (and the cards) at once; each
// dialog also deletes its entry. A tap outside or Escape closes a dialog
// without a change. All of them return at once.

// What a card's icon ("Icon") or name button ("name") opens for the entry at
// `position`: the icon menu, or the dialog that fits the entry's type code.
// Answers the opened menu or route; nullptr when nothing opened (another
// `what`, a position outside the list). `icon` is the card's icon, which
// the icon menu belongs to.
QWidget *showImageMenu(RouteHost &host, ConfigState &state, int position, const QString &what,
                       QWidget *icon = nullptr);

// The 84 images of the icon table at the window's top left; a pick stores
// its index as the entry's "Icon". The menu belongs to `icon` (to `host`
// when there is none): assistive technology finds it under that control.
PopupMenu *openIconMenu(RouteHost &host, ConfigState &state, int position, QWidget *icon = nullptr);

using NameApply = std::function<void(const QString &name)>;
using AnalogApply = std::function<void(const QString &name, const QString &min, const QString &max, int kind)>;
using SensorApply = std::function<void(const QString &name, const QString &min, const QString &max,
                                       const QString &unit, const QString &step, const QString &vari)>;

// The name dialog: one "Name" field, "OK" and Delete.
Route *showInputDialog(RouteHost &host, ConfigState &state, int position, NameApply apply, const QString &name);

// The analog dialog: Name, the kind selector (applied at once), Min, Max.
// A limit that is no decimal integer opens as an empty field.
Route *showInputDialogminmax(RouteHost &host, ConfigState &state, int position, AnalogApply apply,
                             const QString &name, std::optional<qint64> min, std::optional<qint64> max,
                             int kind);

// The serial-sensor dialog: Name, the value kind selector (applied at once),
// the step and its slider, Unit, Min, Max. A step that is no number from
// 0.1 to 1.0 puts the slider at 1.0 and shows the stored text until the
// slider moves.
Route *showInputDialogminmaxsensors(RouteHost &host, ConfigState &state, int position, SensorApply apply,
                                    const QString &name, std::optional<qint64> min,
                                    std::optional<qint64> max, const QString &vari, const QString &unit,
                                    const QString &step);
