#pragma once

#include <QObject>

// The serial port layer. Filled in by the serial link work.
class SerialLink;

// One port object per port name for the life of the program.
class PortRegistry : public QObject
{
    Q_OBJECT
public:
    explicit PortRegistry(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
};
