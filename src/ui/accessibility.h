#pragma once

#include <QString>

// What the window's own controls tell assistive technology (a screen
// reader driving the window over the accessibility bus) beyond Qt's stock
// descriptions:
//
// - a card is an item of the device list with two actions: Press opens its
//   pin editor, "Remove" its remove dialog;
// - the port drop-down and the selectors are drop-downs whose value is the
//   current choice, and list their open menu as a child;
// - a popup menu hangs under the control that opened it (Qt leaves popups
//   outside every window's tree);
// - a route of the window is a modal dialog or alert with its name, and
//   the busy dialog's spinner is a busy progress bar;
// - a card's icon is a button that opens the icon menu;
// - a production tile is an item of the tiles' list, named by its port,
//   described by all it shows, with a "Rename" action.
//
// Every widget that needs one of these calls installAccessibleInterfaces()
// before it is first described; the first call registers them with Qt for
// the whole program (Qt keeps one list of interface factories per process).
void installAccessibleInterfaces();

// The name of the action that opens a card's remove dialog.
QString removeActionName();

// The name of the action that renames a production tile's port.
QString renameActionName();
