#pragma once

#include <QString>

#include <functional>

class MyApp;

// The production view mid-run and at the end of a run of six boards: four
// that end done (one of them flashed slowly, one that waits for its own
// confirmation), one of another chip refused and one unplugged while it
// takes its list. Writes production-running.png and production-end.png into
// `out`, then calls `done` with whether both were written.
void productionShots(MyApp &app, const QString &out, std::function<void(bool)> done);
