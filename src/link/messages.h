#pragma once

#include <QObject>
#include <QString>

// An observable text: setting a different value notifies the listeners,
// setting the same value notifies nobody. The program's "Messages" (the
// flasher's last output line) is one.
class ObservableText : public QObject
{
    Q_OBJECT
public:
    explicit ObservableText(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    const QString &value() const { return m_value; }
    void setValue(const QString &value)
    {
        if (value == m_value)
            return;
        m_value = value;
        Q_EMIT valueChanged(m_value);
    }

Q_SIGNALS:
    void valueChanged(const QString &value);

private:
    QString m_value;
};
