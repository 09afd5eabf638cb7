// bench_core [LIST.json]: the pure units on a realistic load.
//   - receive reassembly: the device's byte stream (key answers, configdone
//     events and boot-log noise) cut the way a serial port hands it over;
//   - errorchck and createwidget of a 32-entry list (the list file);
//   - save and load of the same list as .ixo text (cipher and JSON);
//   - errorchck of a 100,000-entry list (a loaded file may hold one).
// Times are medians of repeated batches (benchtable.h).

#include "benchtable.h"
#include "benchlist.h"

#include "cloud/widgetbuilder.h"
#include "files/cipher.h"
#include "files/ixofile.h"
#include "link/receiver.h"
#include "model/validation.h"

#include <QCoreApplication>
#include <QRandomGenerator>

namespace {

// 74880 baud, 10 bits a byte (start, 8 data, stop).
constexpr double LineBytesPerSecond = 74880.0 / 10.0;

// What a device sends during a session: boot noise, key answers and
// configdone events.
// Each is written by the device at its own moment, so a chunk never spans
// two of them.
QList<QByteArray> deviceMessages()
{
    const QByteArray answer = R"({"event":"getkey","ct":"ESP32","key":")"
                              + QByteArray("ID4711-24:6F:28:AA:BB:CC-9f3a1c").toHex() + R"("})";
    const QByteArray noise = "ets Jan  8 2013,rst cause:2, boot mode:(3,6)\r\nload 0x4010f000, len 3584\r\n";
    QList<QByteArray> messages;
    for (int i = 0; i < 200; ++i)
        messages << noise << answer << R"({"event":"configdone"})";
    return messages;
}

// Each message cut into chunks of 1 to `maxChunk` bytes at seeded random
// points, as a serial port polled every millisecond hands them over.
QList<QByteArray> cut(const QList<QByteArray> &messages, int maxChunk, quint32 seed)
{
    QRandomGenerator random(seed);
    QList<QByteArray> chunks;
    for (const QByteArray &message : messages) {
        for (qsizetype at = 0; at < message.size();) {
            const int size = 1 + int(random.bounded(maxChunk));
            chunks << message.mid(at, size);
            at += size;
        }
    }
    return chunks;
}

void receiveRows(BenchTable &table)
{
    const QList<QByteArray> messages = deviceMessages();
    qsizetype bytes = 0;
    for (const QByteArray &message : messages)
        bytes += message.size();
    // 16 bytes: what a 1 ms poll finds at 74880 baud with a USB bridge's
    // latency; 64: a bridge that holds bytes for a few milliseconds.
    for (const int maxChunk : {16, 64}) {
        const QList<QByteArray> chunks = cut(messages, maxChunk, 7);
        int events = 0, runs = 0;
        const double ns = nanosPerCall([&] {
            ReceiveState state;
            ++runs;
            for (const QByteArray &chunk : chunks) {
                const ReceiveResult result = receiveChunk(state, chunk);
                events += int(result.events.size());
            }
        }, 9);
        const double chunksPerSecond = double(chunks.size()) / (ns / 1e9);
        const double bytesPerSecond = double(bytes) / (ns / 1e9);
        // At most one chunk per received byte: the line can never hand over
        // more chunks a second than it carries bytes.
        table.row(QStringLiteral("receive reassembly, chunks of 1-%1 bytes").arg(maxChunk), chunksPerSecond,
                  QStringLiteral("chunks/s"),
                  QStringLiteral("line rate %1 bytes/s (the most chunks a second a 74880-baud line can cause)")
                      .arg(LineBytesPerSecond),
                  QStringLiteral("> %1 chunks/s").arg(LineBytesPerSecond), chunksPerSecond > LineBytesPerSecond);
        table.row(QStringLiteral("receive reassembly, chunks of 1-%1 bytes").arg(maxChunk), bytesPerSecond / 1e6,
                  QStringLiteral("MB/s"), QStringLiteral("%1x the line rate").arg(bytesPerSecond / LineBytesPerSecond, 0, 'f', 0));
        // Two events (key answer, configdone) per round of the stream. A
        // chunk that parses on its own (a run of the key's hex digits can be a
        // JSON number) wins over the collected text, so some answers are
        // lost by design; the handshake's repeated key requests cover that.
        table.row(QStringLiteral("events recognised, chunks of 1-%1 bytes").arg(maxChunk),
                  100.0 * events / (runs * 400.0), QStringLiteral("%"),
                  QStringLiteral("all 400 key answers and configdone events of the stream"));
    }
}

void listRows(BenchTable &table, const DeviceList &list)
{
    const int count = int(list.size());
    QString answer;
    const double checkNs = nanosPerCall([&] { answer = errorchck(list); });
    bool built = false;
    const double buildNs = nanosPerCall([&] {
        DeviceList copy = list;
        built = createwidget(copy).ok();
    });
    const double copyNs = nanosPerCall([&] { DeviceList copy = list; (void)copy; });
    const double buildOnlyNs = buildNs - copyNs;
    const double bothUs = (checkNs + buildOnlyNs) / 1000.0;
    table.row(QStringLiteral("errorchck, %1 entries").arg(count), checkNs / 1000.0, QStringLiteral("µs"),
              QStringLiteral("answer \"%1\"").arg(answer));
    table.row(QStringLiteral("createwidget, %1 entries").arg(count), buildOnlyNs / 1000.0, QStringLiteral("µs"),
              built ? QStringLiteral("list copy (%1 µs) taken off").arg(copyNs / 1000.0, 0, 'f', 2)
                    : QStringLiteral("BUILD FAILED"));
    table.row(QStringLiteral("errorchck + createwidget, %1 entries").arg(count), bothUs, QStringLiteral("µs"),
              QStringLiteral("one frame at 60 Hz: 16667 µs"), QStringLiteral("< 100 µs"), bothUs < 100.0);

    const QByteArray key(32, '\x5a');
    const QByteArray iv(16, '\x3c');
    QString text;
    const double saveNs = nanosPerCall([&] {
        const Result<QString> saved = deviceListToIxo(list, key, iv);
        text = saved ? *saved : QString();
    });
    bool loaded = false;
    const double loadNs = nanosPerCall([&] {
        const Result<QString> plain = decryptIxoText(text, key, iv);
        loaded = plain && deviceListFromPlainText(*plain).ok();
    });
    table.row(QStringLiteral("save to .ixo text, %1 entries").arg(count), saveNs / 1000.0, QStringLiteral("µs"),
              QStringLiteral("%1 characters of text").arg(text.size()));
    table.row(QStringLiteral("load from .ixo text, %1 entries").arg(count), loadNs / 1000.0, QStringLiteral("µs"),
              loaded ? QStringLiteral("file I/O not included") : QStringLiteral("LOAD FAILED"));
}

// A list far longer than any upload takes, most entries sharing a pin, as a
// file near the read limit can hold: its check must answer at once, not
// compare every pair (ten thousand million of them).
void hugeListRow(BenchTable &table)
{
    constexpr int Entries = 100000;
    const char *payloads[] = {"0201050d00c800", "0001050d0b1100", "1001050d001100", "0901050d001100",
                              "0201d20d00c800", "0401040d00c800"};
    DeviceList list;
    list.reserve(Entries);
    for (int i = 0; i < Entries; ++i) {
        DeviceEntry entry = DeviceEntry::object();
        entry["data"] = payloads[i % std::size(payloads)];
        entry["name"] = "Device";
        list.push_back(std::move(entry));
    }
    QString answer;
    int lines = 0;
    const double ns = nanosPerCall([&] {
        lines = 0;
        answer = errorchck(list, [&](const QString &) { ++lines; });
    }, 5);
    table.row(QStringLiteral("errorchck, %1 entries, diagnostics on").arg(Entries), ns / 1e6, QStringLiteral("ms"),
              QStringLiteral("answer \"%1\", %2 diagnostic lines").arg(answer).arg(lines), QStringLiteral("< 100 ms"),
              ns / 1e6 < 100.0);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(IXO_BENCH_LIST);
    BenchTable table("Core units");
    receiveRows(table);
    const Result<DeviceList> list = readBenchList(path);
    if (!list) {
        table.note(QStringLiteral("No list: ") + list.error().reason);
        return 1;
    }
    listRows(table, *list);
    hugeListRow(table);
    return 0;
}
