/*
 * Drives receiveChunk with serial reads that are cut, joined or spoilt, and checks the events it
 * reports and what it leaves in ReceiveState. One state goes by reference through all chunks of a
 * row, so text collected from one read can meet its rest in a later one; buffer, parts and
 * collecting then show whether a message is still open. feed folds the events into one Identity
 * with counters, while events lists them with the index of the chunk that completed them. The last
 * tests cover the echo, the diagnostics and the decoding of the hex key.
 */
#include "link/receiver.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using Chunks = QList<QByteArray>;

namespace {

// The key goes in as hex, so "A-B" becomes 412d42. ct is pasted in without escaping: a quote in it
// would break the message, and rows that need one write their JSON by hand.
QByteArray answer(const QByteArray &ct, const QByteArray &keyText)
{
    return "{\"event\":\"getkey\",\"ct\":\"" + ct + "\",\"key\":\"" + keyText.toHex() + "\"}";
}

// Cuts `text` at the given positions.
Chunks cut(const QByteArray &text, QList<qsizetype> positions)
{
    // The positions are offsets into the whole text and must be ascending. Two of them give three
    // pieces: "abcdef" cut at 2 and 4 becomes "ab", "cd" and "ef".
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
    // This value stays until an answer brings a readable ct, so rows without one expect it back.
    QString ct = QStringLiteral("ESP8266");
    QString deviceKey;
    QString deviceId;
    QString mac;
    int getkeys = 0;
    int configdones = 0;
};

// The state is the caller's and is changed chunk by chunk, so the caller can inspect it
// afterwards. The identity starts afresh with each call.
Identity feed(ReceiveState &state, const Chunks &chunks)
{
    Identity identity;
    for (const QByteArray &chunk : chunks) {
        const ReceiveResult result = receiveChunk(state, chunk);
        for (const ReceiveEvent &event : result.events) {
            if (event.kind == ReceiveEvent::Kind::GetKey)
                ++identity.getkeys;
            if (event.kind == ReceiveEvent::Kind::ConfigDone)
                ++identity.configdones;
            // A field that the event did not set keeps its earlier value; a bad answer therefore
            // does not erase what a good one told.
            identity.ct = event.ct.value_or(identity.ct);
            identity.deviceKey = event.deviceKey.value_or(identity.deviceKey);
            identity.deviceId = event.deviceId.value_or(identity.deviceId);
            identity.mac = event.mac.value_or(identity.mac);
        }
    }
    return identity;
}

// Every event of every chunk, in order: "<chunk>:getkey <ct> <id> <mac>"
// ("-" for a field the answer did not set) or "<chunk>:configdone".
QStringList events(ReceiveState &state, const Chunks &chunks)
{
    QStringList seen;
    const QString unset = QStringLiteral("-");
    // The index is that of the read in which a message became complete, not of the one where it
    // began. A message in three pieces is listed under 2.
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        for (const ReceiveEvent &event : receiveChunk(state, chunks[i]).events) {
            if (event.kind == ReceiveEvent::Kind::ConfigDone)
                seen << u"%1:configdone"_s.arg(i);
            else
                seen << u"%1:getkey %2 %3 %4"_s.arg(i).arg(event.ct.value_or(unset), event.deviceId.value_or(unset),
                                                          event.mac.value_or(unset));
        }
    }
    return seen;
}

} // namespace

class TestReceiver : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void chunks_data();
    void chunks();
    void joinedMessages_data();
    void joinedMessages();
    void echoIsOneCharacterPerByte();
    void failuresAreLogged();
    void keyFieldsStopAtTheFirstError();
    void decodeDeviceKey_data();
    void decodeDeviceKey();
};

void TestReceiver::chunks_data()
{
    // The first column is the input. The next three describe the state after the last chunk, and
    // the others the identity and the number of events.
    QTest::addColumn<Chunks>("chunks");
    QTest::addColumn<QString>("buffer");
    QTest::addColumn<int>("parts");
    QTest::addColumn<bool>("collecting");
    QTest::addColumn<int>("getkeys");
    QTest::addColumn<int>("configdones");
    QTest::addColumn<QString>("ct");
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<QString>("mac");

    // The key text splits at its dashes into the device id, ID123, and the mac, AA:BB:CC.
    const QByteArray esp32 = answer("ESP32", "ID123-AA:BB:CC");
    const QString none;
    const QString espDefault = QStringLiteral("ESP8266");
    const QString id = QStringLiteral("ID123");
    const QString mac = QStringLiteral("AA:BB:CC");

    QTest::newRow("whole answer") << Chunks{esp32} << none << 0 << false << 1 << 0 << u"ESP32"_s << id << mac;
    QTest::newRow("answer in three pieces")
        << cut(esp32, {10, 30}) << none << 0 << false << 1 << 0 << u"ESP32"_s << id << mac;
    // A collection holds at most twelve chunks, and this answer has far more bytes than that. The
    // thirteenth byte clears it, and the bytes after that are dropped one by one because no other
    // brace opens a message. So no event comes out and the state ends idle.
    QTest::newRow("answer one byte a chunk")
        << cut(esp32, [&] {
               QList<qsizetype> all;
               // Starts at 1, since a cut at 0 would add an empty first chunk. The last byte is
               // the piece that cut appends after its loop.
               for (qsizetype i = 1; i < esp32.size(); ++i)
                   all << i;
               return all;
           }())
        << none << 0 << false << 0 << 0 << espDefault << none << none;
    // A piece cut from the key's digits is a JSON number on its own; it must
    // not throw away the collected text.
    const QByteArray digits = answer("ESP32", "AB-CD"); // key 41422d4344
    // The cuts fall right before and after 4142, so that the middle chunk consists of these four
    // digits and nothing else.
    const qsizetype keyStart = digits.indexOf("4142");
    QTest::newRow("piece that is a number")
        << cut(digits, {keyStart, keyStart + 4}) << none << 0 << false << 1 << 0 << u"ESP32"_s << u"AB"_s
        << u"CD"_s;
    // Seven bytes are ESP32 with both its quotes, which makes the middle chunk a complete JSON
    // string.
    const qsizetype ctStart = esp32.indexOf("\"ESP32\"");
    QTest::newRow("piece that is a string")
        << cut(esp32, {ctStart, ctStart + 7}) << none << 0 << false << 1 << 0 << u"ESP32"_s << id << mac;
    // Only the first two parts of the key are used; whatever follows a second dash is ignored.
    QTest::newRow("three-part key") << Chunks{answer("ESP32-S3", "ID9-11:22-extra")} << none << 0 << false << 1
                                    << 0 << u"ESP32-S3"_s << u"ID9"_s << u"11:22"_s;
    // Without a dash neither id nor mac is set, not even the id. The event is still reported and
    // its ct applied.
    QTest::newRow("key without dash") << Chunks{answer("ESP32", "ID9")} << none << 0 << false << 1 << 0
                                      << u"ESP32"_s << none << none;
    // The key is good, but ct is read first and its absence ends the reading, so id and mac stay
    // unset too.
    QTest::newRow("getkey without ct")
        << Chunks{"{\"event\":\"getkey\",\"key\":\"" + QByteArray("A-B").toHex() + "\"}"} << none << 0 << false << 1
        << 0 << espDefault << none << none;
    QTest::newRow("ct not text") << Chunks{"{\"event\":\"getkey\",\"ct\":5,\"key\":\"412d42\"}"} << none << 0
                                 << false << 1 << 0 << espDefault << none << none;
    // Here ct was read before the key failed and is kept. The same goes for the next row, where
    // the byte ff cannot occur in UTF-8.
    QTest::newRow("key not hex") << Chunks{"{\"event\":\"getkey\",\"ct\":\"ESP32\",\"key\":\"zz\"}"} << none << 0
                                 << false << 1 << 0 << u"ESP32"_s << none << none;
    QTest::newRow("key not UTF-8") << Chunks{"{\"event\":\"getkey\",\"ct\":\"ESP32\",\"key\":\"ff2d41\"}"} << none
                                   << 0 << false << 1 << 0 << u"ESP32"_s << none << none;
    // The byte e9 stands alone and is not valid UTF-8. It is taken as the single character U+00E9,
    // and the message is read as usual.
    QTest::newRow("byte above 0x7F in a text")
        << Chunks{answer("ESP\xe9", "A-B")} << none << 0 << false << 1 << 0 << u"ESP\u00e9"_s << u"A"_s
        << u"B"_s;
    QTest::newRow("configdone") << Chunks{"{\"event\":\"configdone\"}"} << none << 0 << false << 0 << 1
                                << espDefault << none << none;
    QTest::newRow("configdone in pieces") << cut("{\"event\":\"configdone\"}", {3, 12}) << none << 0 << false
                                          << 0 << 1 << espDefault << none << none;
    // The first piece opens a collection and sets parts to 1. The complete object then empties the
    // buffer but leaves parts and collecting as they are, so the state still counts as collecting.
    QTest::newRow("other event ignored, collection kept")
        << Chunks{"{\"event\":\"get", "{\"event\":\"hello\"}"} << none << 1 << true << 0 << 0 << espDefault
        << none << none;
    // The brackets are needed: they join the two lists of pieces into one value, where a bare
    // shift would hand the second list to the next column.
    QTest::newRow("collected message of another event, then an answer")
        << (cut("{\"event\":\"hello\"}", {6}) << cut(esp32, {20})) << none << 0 << false << 1 << 0
        << u"ESP32"_s << id << mac;
    QTest::newRow("complete object during a collection drops the collected text")
        << Chunks{"{\"event\":\"getkey\",", "{\"a\":1}"} << none << 1 << true << 0 << 0 << espDefault << none
        << none;
    QTest::newRow("whole answer during a collection")
        << Chunks{"{\"ev", esp32} << none << 0 << false << 1 << 0 << u"ESP32"_s << id << mac;
    // Follows the state left by the row above: the second chunk empties the buffer while
    // collecting stays on. The closing brace starts no message, but it is appended for that
    // reason, which gives the buffer "}" and parts 2. The configdone is lost.
    QTest::newRow("rest of a message after the collected text was dropped")
        << Chunks{"{\"event\":\"configdone\"", "{\"a\":1}", "}"} << u"}"_s << 2 << true << 0 << 0 << espDefault
        << none << none;
    // A zero byte ends no JSON text, so the read does not parse; the answer
    // in front of it is still a whole message, and the text after it, which
    // starts no message, is dropped.
    const QByteArray answerThenZero = esp32 + QByteArray("\0junk", 5);
    QTest::newRow("answer, zero byte, more") << Chunks{answerThenZero} << none << 0 << false << 1 << 0
                                             << u"ESP32"_s << id << mac;
    // The last two chunks are valid JSON, but a number and an array are no messages. While nothing
    // is being collected they are dropped like other noise.
    QTest::newRow("garbage dropped") << Chunks{"garbage", "ets \xe9\x80 boot", "4142", "[1]"} << none << 0 << false
                                     << 0 << 0 << espDefault << none << none;
    // The same kind of noise is kept once a collection is open, since it could be the middle of a
    // message.
    QTest::newRow("garbage while collecting is collected")
        << Chunks{"{\"a\":", "xyz"} << u"{\"a\":xyz"_s << 2 << true << 0 << 0 << espDefault << none << none;
    QTest::newRow("garbage then answer") << Chunks{"rst cause:2", esp32} << none << 0 << false << 1 << 0
                                         << u"ESP32"_s << id << mac;
    // Twelve is the most a collection holds. Each brace opens another level and none closes, so
    // the text stays incomplete and is kept.
    QTest::newRow("twelve appended chunks kept") << Chunks(12, "{") << QString(12, u'{') << 12 << true << 0 << 0
                                                  << espDefault << none << none;
    // One chunk more and the whole collection is given up, the thirteenth chunk included: buffer
    // empty, parts 0, collecting off.
    QTest::newRow("thirteenth appended chunk resets") << Chunks(13, "{") << none << 0 << false << 0 << 0
                                                      << espDefault << none << none;
    // The reset leaves nothing behind that could spoil the next answer: its two pieces start a new
    // collection with a new count.
    QTest::newRow("answer after a reset") << (Chunks(13, "{") << cut(esp32, {20})) << none << 0 << false << 1 << 0
                                          << u"ESP32"_s << id << mac;
}

void TestReceiver::chunks()
{
    QFETCH(Chunks, chunks);
    // A new state for each row. feed has to run before the comparisons, as they look at what it
    // left behind.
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

// The device writes its messages back to back (a late key answer and the
// configdone event leave together), and a read then holds more than one of
// them, or the end of one and the start of the next.
void TestReceiver::joinedMessages_data()
{
    QTest::addColumn<Chunks>("chunks");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("buffer");
    QTest::addColumn<int>("parts");
    QTest::addColumn<bool>("collecting");

    const QByteArray esp32 = answer("ESP32", "ID123-AA:BB:CC");
    const QByteArray s3 = answer("ESP32-S3", "ID9-11:22");
    const QByteArray done = "{\"event\":\"configdone\"}";
    const QString first = u"getkey ESP32 ID123 AA:BB:CC"_s;
    const QString none;

    // Both events carry the index 0 and stand in the order in which the messages were sent.
    QTest::newRow("answer and configdone in one read")
        << Chunks{esp32 + done} << QStringList{u"0:"_s + first, u"0:configdone"_s} << none << 0 << false;
    QTest::newRow("configdone and answer in one read")
        << Chunks{done + esp32} << QStringList{u"0:configdone"_s, u"0:"_s + first} << none << 0 << false;
    QTest::newRow("three in one read") << Chunks{esp32 + done + s3}
                                       << QStringList{u"0:"_s + first, u"0:configdone"_s, u"0:getkey ESP32-S3 ID9 11:22"_s}
                                       << none << 0 << false;
    // The first read holds 20 bytes of the answer, the second its rest and five bytes of
    // configdone, the third what remains. The answer is therefore reported at 1 and configdone at
    // 2.
    QTest::newRow("read straddling the boundary")
        << cut(esp32 + done, {20, esp32.size() + 5}) << QStringList{u"1:"_s + first, u"2:configdone"_s} << none << 0
        << false;
    // parts is 1 here: the remainder opens a new collection and counts as its first chunk.
    QTest::newRow("start of the next message is collected")
        << Chunks{esp32 + done.left(5)} << QStringList{u"0:"_s + first} << QString::fromLatin1(done.left(5)) << 1
        << true;
    // Eleven bytes end just after the c of configdone, so the rest begins in the middle of a text
    // value.
    QTest::newRow("answer and half of configdone, then the rest")
        << Chunks{esp32 + done.left(11), done.mid(11)} << QStringList{u"0:"_s + first, u"1:configdone"_s} << none << 0
        << false;
    // The three pieces are chunks 0 to 2, so the first answer appears at 2. The joined read is
    // chunk 3 and must be split although a collection has just ended.
    QTest::newRow("late answer after an answer in pieces")
        << (cut(esp32, {10, 30}) << esp32 + done)
        << QStringList{u"2:"_s + first, u"3:"_s + first, u"3:configdone"_s} << none << 0 << false;
    // The lengths are passed because a QByteArray made from a plain literal would stop at the
    // first zero byte. The zero after the last message must not open a collection either.
    QTest::newRow("white space and zero bytes between messages")
        << Chunks{esp32 + QByteArray(" \r\n\0\0\t", 6) + done + QByteArray("\0", 1)}
        << QStringList{u"0:"_s + first, u"0:configdone"_s} << none << 0 << false;
    // The text after configdone does not begin with a brace, so all of it goes, and the brace at
    // its very end starts no collection.
    QTest::newRow("noise after the messages dropped")
        << Chunks{esp32 + done + "\r\nets Jan  8 2013 {"} << QStringList{u"0:"_s + first, u"0:configdone"_s} << none
        << 0 << false;
    // Braces and quotes inside a text are no part of the message's frame.
    QTest::newRow("braces and escaped quotes in a text")
        << Chunks{R"({"event":"hello","note":"} \" { \\"})" + done} << QStringList{u"0:configdone"_s} << none << 0
        << false;
    // In JSON this ct reads E}S"P{, with a closing brace, an escaped quote and an opening brace
    // inside the text. None of them may count when the end of the message is sought.
    const QByteArray oddCt = R"({"event":"getkey","ct":"E}S\"P{","key":")" + QByteArray("A-B").toHex() + R"("})";
    // The first read ends right after the brace inside ct. Counting that brace would close the
    // message there; the answer must wait for chunk 1, which also brings three bytes of
    // configdone.
    QTest::newRow("read cut inside a text with braces")
        << cut(oddCt + done, {oddCt.indexOf('}') + 1, oddCt.size() + 3})
        << QStringList{u"1:getkey E}S\"P{ A B"_s, u"2:configdone"_s} << none << 0 << false;
    QTest::newRow("other event, then an answer") << Chunks{"{\"event\":\"hello\"}" + esp32}
                                                 << QStringList{u"0:"_s + first} << none << 0 << false;
    // The braces balance, so the end of the object is found although its contents do not parse. It
    // is skipped as one piece, and configdone behind it is still read.
    QTest::newRow("object that is no JSON, then configdone")
        << Chunks{"{\"event\":}" + done} << QStringList{u"0:configdone"_s} << none << 0 << false;
    // The object without an event is passed over, and the five characters after it open a new
    // collection.
    QTest::newRow("answer, other object, start of the next")
        << Chunks{esp32 + "{\"a\":1}{\"ev"} << QStringList{u"0:"_s + first} << u"{\"ev"_s << 1 << true;
    // A collection that never closes still swallows what follows until it
    // is given up; the joined messages after that are read again.
    QTest::newRow("joined messages after a broken collection")
        << (Chunks(13, "{") << esp32 + done) << QStringList{u"13:"_s + first, u"13:configdone"_s} << none << 0
        << false;
}

void TestReceiver::joinedMessages()
{
    QFETCH(Chunks, chunks);
    ReceiveState state;
    // This call does the receiving, so it must come before the checks of the state.
    QTEST(events(state, chunks), "events");
    QTEST(state.buffer, "buffer");
    QTEST(state.parts, "parts");
    QTEST(state.collecting, "collecting");
}

void TestReceiver::echoIsOneCharacterPerByte()
{
    ReceiveState state;
    // The length 4 keeps the zero byte in the read; without it the array would end after two
    // bytes.
    const ReceiveResult result = receiveChunk(state, QByteArray("a\xe9\x00z", 4));
    QCOMPARE(result.text, QString(u"a\u00e9\u0000z"_s));
    // Four bytes give four characters: neither the zero nor the byte above 7F is dropped, merged
    // or widened.
    QCOMPARE(result.text.size(), 4);
}

void TestReceiver::failuresAreLogged()
{
    ReceiveState state;
    // An unfinished message cannot be parsed and leaves at least one diagnostic, even though it is
    // kept for later.
    QVERIFY(receiveChunk(state, "{\"event\":").diagnostics.size() >= 1);
    // A state of its own, because the first one is now in the middle of a collection.
    ReceiveState idle;
    QVERIFY(receiveChunk(idle, "{\"event\":\"configdone\"}").diagnostics.isEmpty());
}

void TestReceiver::keyFieldsStopAtTheFirstError()
{
    // Starts inside a collection: buffer, parts and collecting are set in this order.
    ReceiveState state{QStringLiteral("{\"x"), 3, true};
    // A whole answer that lacks its key. It is read on its own, without the collected text before
    // it.
    const ReceiveResult result = receiveChunk(state, "{\"event\":\"getkey\",\"ct\":\"ESP32\"}");
    QCOMPARE(result.events.size(), 1);
    const ReceiveEvent &answer = result.events.first();
    QCOMPARE(answer.kind, ReceiveEvent::Kind::GetKey);
    QCOMPARE(answer.ct, std::optional<QString>(u"ESP32"_s));
    // ct came before the missing key and is kept, the key stays unset, and so the identity is not
    // complete.
    QVERIFY(!answer.deviceKey);
    QVERIFY(!answer.identityComplete());
    // A getkey ends the collection even if its fields could not all be read; the old count of 3 is
    // gone.
    QCOMPARE(state.parts, 0);
    QCOMPARE(state.collecting, false);
    // One missing field gives one diagnostic; nothing after it is tried, so nothing else can
    // complain.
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
    // No digits are a valid key with an empty text, not an error.
    QTest::newRow("empty") << QString() << true << QString();
    // Two digits make a byte, so the third one is left without a partner.
    QTest::newRow("odd length") << u"414"_s << false << QString();
    // c3 announces a second byte of the form 80 to bf, and 28 is not one. The hex itself is fine;
    // the text fails.
    QTest::newRow("not UTF-8") << u"c328"_s << false << QString();
}

void TestReceiver::decodeDeviceKey()
{
    QFETCH(QString, hex);
    QFETCH(bool, ok);
    // The colons pick the free function, as this method has the same name and takes no argument.
    const Result<QString> text = ::decodeDeviceKey(hex);
    QCOMPARE(text.ok(), ok);
    // The text may be read only on success and the error only on failure. A failure must also give
    // a reason, whose wording is left open here.
    if (ok)
        QTEST(*text, "text");
    else
        QVERIFY(!text.error().reason.isEmpty());
}

QTEST_GUILESS_MAIN(TestReceiver)
#include "tst_receiver.moc"
