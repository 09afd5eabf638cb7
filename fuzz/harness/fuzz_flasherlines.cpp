// The flasher's output: bytes in reads of any size through the line
// splitter, and every line through the progress reader.

#include "fuzzcheck.h"

#include "link/flasherlines.h"

#include <QString>

namespace {

// The lines of the whole output at once, written out plainly: a line ends
// at "\n", "\r\n" or "\r"; a last line without an end counts when it holds
// something.
QList<QByteArray> wholeLines(QByteArrayView output)
{
    QList<QByteArray> lines;
    QByteArray line;
    for (qsizetype i = 0; i < output.size(); ++i) {
        const char c = output[i];
        if (c == '\r' || c == '\n') {
            lines << line;
            line.clear();
            if (c == '\r' && i + 1 < output.size() && output[i + 1] == '\n')
                ++i;
        } else {
            line.append(c);
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The reads, as the process hands them over.
    QByteArray output;
    LineSplitter splitter;
    QList<QByteArray> lines;
    FuzzPieces reads(fuzzBytes(data, size));
    while (!reads.atEnd()) {
        const QByteArrayView read = reads.next();
        output.append(read);
        lines << splitter.feed(read);
    }
    if (const std::optional<QByteArray> last = splitter.finish(); last)
        lines << *last;
    // However the output was cut into reads, the lines are the same.
    FUZZ_CHECK(lines == wholeLines(output));

    for (const QByteArray &line : std::as_const(lines)) {
        FUZZ_CHECK(!line.contains('\r') && !line.contains('\n'));
        const std::optional<int> percent = flashPercent(QString::fromUtf8(line));
        if (percent)
            FUZZ_CHECK_WHY(*percent >= 0 && *percent <= 100, QString::fromUtf8(line));
    }
    // Also the whole output as one line, terminal codes and all.
    if (const std::optional<int> percent = flashPercent(QString::fromLatin1(output)); percent)
        FUZZ_CHECK(*percent >= 0 && *percent <= 100);
    return 0;
}
