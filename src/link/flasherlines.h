#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringView>

#include <optional>

// Splits a process's output into lines. A line ends at "\n", "\r\n" or
// "\r"; the end is not part of the line. A "\r\n" cut between two reads is
// still one line end.
class LineSplitter
{
public:
    QList<QByteArray> feed(QByteArrayView bytes);
    // The last line when the output closes without a line end.
    std::optional<QByteArray> finish();

private:
    QByteArray m_pending;
    bool m_afterCarriageReturn = false;
};

// The percentage a flasher's progress line carries, 0 to 100, such as
// "Writing at 0x00010000... (42 %)" or "[===>   ] 84.8% 491520/579918 bytes".
// Terminal colour codes are ignored. Nothing when the line has none.
std::optional<int> flashPercent(QStringView line);
