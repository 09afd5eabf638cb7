#pragma once

#include <QObject>

// Runs the external flasher. Filled in by the flashing work.
class FlasherRunner : public QObject
{
    Q_OBJECT
public:
    explicit FlasherRunner(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
};
