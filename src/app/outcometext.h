#pragma once

#include "app/sessionoutcomes.h"
#include "link/portregistry.h"

#include <QString>

// The texts the window shows and the command line prints for what a device
// session reports, in one place.

inline const QString NotConnectedText = QStringLiteral("Device Not Connected!");
inline const QString UploadDoneText = QStringLiteral("Uploading Done!");
inline const QString CreateWidgetFailedText = QStringLiteral("Unknown Error When Create Widget!");
inline const QString RegisterFailedText = QStringLiteral("Error Register Device On Server!");

// Why Connect, Upload and Upload Firmware wait while a flasher has
// `portName`: a second writer would leave a half-written firmware.
QString flashInProgressText(const QString &portName);

// Why a port was not lent: a flasher writes it, or the holder named.
QString portRefusalText(const PortRefusal &refusal);

// An open port that failed (a device unplugged): "Port lost: " and why.
QString portLostText(const QString &reason);

// The message for an upload that did not end done: the validation's answer,
// the server's body, or the failure's text.
QString uploadMessage(const UploadOutcome &outcome);

// Why a registration failed, for the line after RegisterFailedText on the
// command line: the missing setting, the request's failure (the server's
// address with the connection's error, the TLS verification's reasons, the
// CA file) or the status and text the server answered. "" for the other
// outcomes.
QString registrationFailureReason(const UploadOutcome &outcome);

// What did not answer within an upload's wait. `seconds` is the wait.
QString uploadTimeoutText(bool deviceAnswered, bool serverAnswered, bool serverAccepted, double seconds);

// Why a job ended when its run was stopped at once (a second stop, the
// window closed) before its device was done, saying how far the server got:
// a technician must know whether the board is already registered before
// putting it back on the line. `phase` is the upload's phase at the stop.
QString stoppedBeforeDoneText(UploadPhase phase);
