/*
 * Joins the system's reason, which must come without a final full stop, to advice naming the
 * program and setting.
 */
#include "app/flashernotice.h"

#include "app/settings.h"

QString flasherNotStartedText(const QString &program, const QString &reason)
{
    return reason + QStringLiteral(". The flasher \"") + program
           + QStringLiteral("\" could not be started: install it, or give its path in the ")
           + settingName(SettingSources::Flasher) + QStringLiteral(" setting.");
}
