#pragma once

#include <QObject>

// The registration request over HTTPS. Filled in by the upload work.
class RegistrationClient : public QObject
{
    Q_OBJECT
public:
    explicit RegistrationClient(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
};
