#include "link/receiver.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using Chunks = QList<QByteArray>;

namespace {

QByteArray answer(const QByteArray &ct, const QByteArray &keyText)
{
    return "{\"event\":\"getkey\",\"ct\":\"" + ct + "\",\"key\":\"" + keyText.toHex() + "\"}";
}

// Cuts `text` at the given positions.
Chunks cut(const QByteArray &text, QList<qsizetype> positions)
{
    Chunks pieces;
    qsizetype from = 0;
    for (const qsizetype position : positions) {
        pieces << text.mid(from, position - from);
        from = position;
    }
    pieces << text.mid(from);
    return pieces;
}

// The identity as ConfigState keeps it, after applying every result.
struct Identity
{
    QString ct = QStringLiteral("ESP8266");
    QString deviceKey;
    QString deviceId;
    QString mac;
    int getkeys = 0;
    int configdones = 0;
};

Identity feed(ReceiveState &state, const Chunks &chunks)
{
    Identity identity;
    for (const QByteArray &chunk : chunks) {
        const ReceiveResult result = receiveChunk(state, chunk);
        if (result.event == ReceiveResult::Event::GetKey)
            ++identity.getkeys;
        if (result.event == ReceiveResult::Event::ConfigDone)
            ++identity.configdones;
        identity.ct = result.ct.value_or(identity.ct);
        identity.deviceKey = result.deviceKey.value_or(identity.deviceKey);
        identity.deviceId = result.deviceId.value_or(identity.deviceId);
        identity.mac = result.mac.value_or(identity.mac);
    }
    return identity;
}

} // namespace

class TestReceiver : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void chunks_data();
    void chunks();
    void echoIsOneCharacterPerByte();
    void failuresAreLogged();
    void keyFieldsStopAtTheFirstError();
    void decodeDeviceKey_data();
    void decodeDeviceKey();
};

void TestReceiver::chunks_data()
{
    QTest::addColumn<Chunks>("chunks");
    QTest::addColumn<QString>("buffer");
    QTest::addColumn<int>("parts");
    QTest::addColumn<bool>("collecting");
    QTest::addColumn<int>("getkeys");
    QTest::addColumn<int>("configdones");
    QTest::addColumn<QString>("ct");
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<QString>("mac");

    const QByteArray esp32 = answer("ESP32", "ID123-AA:BB:CC");
    const QString none;
    const QString espDefault = QStringLiteral("ESP8266");
    const QString id = QStringLiteral("ID123");
    const QString mac = QStringLiteral("AA:BB:CC");

    QTest::newRow("whole answer") << Chunks{esp32} << none << 0 << false << 1 << 0 << u"ESP32"_s << id << mac;
    QTest::newRow("answer in three pieces")
        << cut(esp32, {10, 30}) << none << 0 << false << 1 << 0 << u"ESP32"_s << id << mac;
    QTest::newRow("answer one byte a chunk")
        << cut(esp32, [&] {
               QList<qsizetype> all;
               for (qsizetype i = 1; i < esp32.size(); ++i)
                   all << i;
               return all;
           }())
        << none << 0 << false << 0 << 0 << espDefault << none << none;
    // A piece cut from the key's digits is a JSON number on its own; it must
    // not throw away the collected text.
    const QByteArray digits = answer("ESP32", "AB-CD"); // key 41422d4344
    const qsizetype keyStart = digits.indexOf("4142");
    QTest::newRow("piece that is a number")
        << cut(digits, {keyStart, keyStart + 4}) << none << 0 << false << 1 << 0 << u"ESP32"_s << u"AB"_s
        << u"CD"_s;
    const qsizetype ctStart = esp32.indexOf("\"ESP32\"");
    QTest::newRow("piece that is a string")
        << cut(esp32, {ctStart, ctStart + 7}) << none << 0 << false << 1 << 0 << u"ESP32"_s << id << mac;
    QTest::newRow("three-part key") << Chunks{answer("ESP32-S3", "ID9-11:22-extra")} << none << 0 << false << 1
                                    << 0 << u"ESP32-S3"_s << u"ID9"_s << u"11:22"_s;
    QTest::newRow("key without dash") << Chunks{answer("ESP32", "ID9")} << none << 0 << false << 1 << 0
                                      << u"ESP32"_s << none << none;
    QTest::newRow("getkey without ct")
        << Chunks{"{\"event\":\"getkey\",\"key\":\"" + QByteArray("A-B").toHex() + "\"}"} << none << 0 << false << 1
        << 0 << espDefault << none << none;
    QTest::newRow("ct not text") << Chunks{"{\"event\":\"getkey\",\"ct\":5,\"key\":\"412d42\"}"} << none << 0
                                 << false << 1 << 0 << espDefault << none << none;
    QTest::newRow("key not hex") << Chunks{"{\"event\":\"getkey\",\"ct\":\"ESP32\",\"key\":\"zz\"}"} << none << 0
                                 << false << 1 << 0 << u"ESP32"_s << none << none;
    QTest::newRow("key not UTF-8") << Chunks{"{\"event\":\"getkey\",\"ct\":\"ESP32\",\"key\":\"ff2d41\"}"} << none
                                   << 0 << false << 1 << 0 << u"ESP32"_s << none << none;
    QTest::newRow("byte above 0x7F in a text")
        << Chunks{answer("ESP\xe9", "A-B")} << none << 0 << false << 1 << 0 << u"ESP\u00e9"_s << u"A"_s
        << u"B"_s;
    QTest::newRow("configdone") << Chunks{"{\"event\":\"configdone\"}"} << none << 0 << false << 0 << 1
                                << espDefault << none << none;
    QTest::newRow("configdone in pieces") << cut("{\"event\":\"configdone\"}", {3, 12}) << none << 0 << false
                                          << 0 << 1 << espDefault << none << none;
    QTest::newRow("other event ignored, collection kept")
        << Chunks{"{\"event\":\"get", "{\"event\":\"hello\"}"} << none << 1 << true << 0 << 0 << espDefault
        << none << none;
    QTest::newRow("collected message of another event, then an answer")
        << (cut("{\"event\":\"hello\"}", {6}) << cut(esp32, {20})) << none << 0 << false << 1 << 0
        << u"ESP32"_s << id << mac;
    QTest::newRow("complete object during a collection drops the collected text")
        << Chunks{"{\"event\":\"getkey\",", "{\"a\":1}"} << none << 1 << true << 0 << 0 << espDefault << none
        << none;
    QTest::newRow("whole answer during a collection")
        << Chunks{"{\"ev", esp32} << none << 0 << false << 1 << 0 << u"ESP32"_s << id << mac;
    QTest::newRow("rest of a message after the collected text was dropped")
        << Chunks{"{\"event\":\"configdone\"", "{\"a\":1}", "}"} << u"}"_s << 2 << true << 0 << 0 << espDefault
        << none << none;
    // A zero byte ends no JSON text: the answer with more after it is only
    // the start of a collection.
    const QByteArray answerThenZero = esp32 + QByteArray("\0junk", 5);
    QTest::newRow("answer, zero byte, more") << Chunks{answerThenZero} << QString::fromLatin1(answerThenZero) << 1
                                             << true << 0 << 0 << espDefault << none << none;
    QTest::newRow("garbage dropped") << Chunks{"garbage", "ets \xe9\x80 boot", "4142", "[1]"} << none << 0 << false
                                     << 0 << 0 << espDefault << none << none;
    QTest::newRow("garbage while collecting is collected")
        << Chunks{"{\"a\":", "xyz"} << u"{\"a\":xyz"_s << 2 << true << 0 << 0 << espDefault << none << none;
    QTest::newRow("garbage then answer") << Chunks{"rst cause:2", esp32} << none << 0 << false << 1 << 0
                                         << u"ESP32"_s << id << mac;
    QTest::newRow("twelve appended chunks kept") << Chunks(12, "{") << QString(12, u'{') << 12 << true << 0 << 0
                                                  << espDefault << none << none;
    QTest::newRow("thirteenth appended chunk resets") << Chunks(13, "{") << none << 0 << false << 0 << 0
                                                      << espDefault << none << none;
    QTest::newRow("answer after a reset") << (Chunks(13, "{") << cut(esp32, {20})) << none << 0 << false << 1 << 0
                                          << u"ESP32"_s << id << mac;
}

void TestReceiver::chunks()
{
    QFETCH(Chunks, chunks);
    ReceiveState state;
    const Identity identity = feed(state, chunks);
    QTEST(state.buffer, "buffer");
    QTEST(state.parts, "parts");
    QTEST(state.collecting, "collecting");
    QTEST(identity.getkeys, "getkeys");
    QTEST(identity.configdones, "configdones");
    QTEST(identity.ct, "ct");
    QTEST(identity.deviceId, "deviceId");
    QTEST(identity.mac, "mac");
}

void TestReceiver::echoIsOneCharacterPerByte()
{
    ReceiveState state;
    const ReceiveResult result = receiveChunk(state, QByteArray("a\xe9\x00z", 4));
    QCOMPARE(result.text, QString(u"a\u00e9\u0000z"_s));
    QCOMPARE(result.text.size(), 4);
}

void TestReceiver::failuresAreLogged()
{
    ReceiveState state;
    QVERIFY(receiveChunk(state, "{\"event\":").diagnostics.size() >= 1);
    ReceiveState idle;
    QVERIFY(receiveChunk(idle, "{\"event\":\"configdone\"}").diagnostics.isEmpty());
}

void TestReceiver::keyFieldsStopAtTheFirstError()
{
    ReceiveState state{QStringLiteral("{\"x"), 3, true};
    const ReceiveResult result = receiveChunk(state, "{\"event\":\"getkey\",\"ct\":\"ESP32\"}");
    QCOMPARE(result.event, ReceiveResult::Event::GetKey);
    QCOMPARE(result.ct, std::optional<QString>(u"ESP32"_s));
    QVERIFY(!result.deviceKey);
    QVERIFY(!result.identityComplete());
    QCOMPARE(state.parts, 0);
    QCOMPARE(state.collecting, false);
    QCOMPARE(result.diagnostics.size(), 1);
}

void TestReceiver::decodeDeviceKey_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << u"49443132332d4141"_s << true << u"ID123-AA"_s;
    QTest::newRow("upper case hex") << u"4A4B"_s << true << u"JK"_s;
    QTest::newRow("UTF-8") << u"c3a9"_s << true << u"\u00e9"_s;
    QTest::newRow("empty") << QString() << true << QString();
    QTest::newRow("odd length") << u"414"_s << false << QString();
    QTest::newRow("not UTF-8") << u"c328"_s << false << QString();
}

void TestReceiver::decodeDeviceKey()
{
    QFETCH(QString, hex);
    QFETCH(bool, ok);
    const Result<QString> text = ::decodeDeviceKey(hex);
    QCOMPARE(text.ok(), ok);
    if (ok)
        QTEST(*text, "text");
    else
        QVERIFY(!text.error().reason.isEmpty());
}

QTEST_GUILESS_MAIN(TestReceiver)
#include "tst_receiver.moc"
