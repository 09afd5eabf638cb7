#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// A form body (name=value&...) decoded: "+" is a space, %XX a byte. Names
// and values stay bytes in the order they came.
QList<QPair<QByteArray, QByteArray>> decodeFormFields(const QByteArray &body);
