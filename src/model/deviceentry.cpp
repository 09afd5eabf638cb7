#include "model/deviceentry.h"

using nlohmann::ordered_json;

std::optional<QString> entryText(const DeviceEntry &entry, std::string_view key)
{
    if (!entry.is_object())
        return std::nullopt;
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get_ref<const std::string &>());
}

void setEntryText(DeviceEntry &entry, std::string_view key, const QString &value)
{
    if (!entry.is_object())
        return;
    entry[std::string(key)] = value.toStdString();
}

QByteArray toCompactJson(const ordered_json &value)
{
    const std::string text = value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

QString toCompactJsonText(const ordered_json &value)
{
    return QString::fromUtf8(toCompactJson(value));
}

namespace {

// Copying and writing JSON values recurse once per level of nesting, so a
// text nested deep enough (a crafted file) would overflow the stack later.
// The program's own texts nest two levels deep.
constexpr int MaxJsonDepth = 256;

// What the parser would take wrongly, found in one pass before it runs: text
// nested too deep, and a zero byte, which JSON text never holds but the
// parser takes for the end of the input (accepting whatever follows unread).
Result<void> checkJsonText(QByteArrayView utf8)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '\0')
            return Failure{QStringLiteral("JSON text holds a zero byte at offset %1").arg(i)};
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > MaxJsonDepth)
                return Failure{QStringLiteral("JSON nested more than %1 levels deep").arg(MaxJsonDepth)};
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return {};
}

// The parser's reason without its own code in front ("[json.exception.
// parse_error.101] "), which tells the user nothing; the reason names the
// position: "parse error at line 1, column 4: ...".
QString withoutParserCode(const char *what)
{
    QString text = QString::fromUtf8(what);
    if (text.startsWith(QLatin1StringView("[json.exception."))) {
        const qsizetype end = text.indexOf(QLatin1StringView("] "));
        if (end > 0)
            text.remove(0, end + 2);
    }
    return text;
}

} // namespace

Result<ordered_json> parseJson(QByteArrayView utf8)
{
    if (Result<void> usable = checkJsonText(utf8); !usable)
        return usable.error();
    try {
        return ordered_json::parse(utf8.begin(), utf8.end());
    } catch (const ordered_json::exception &e) {
        return Failure{withoutParserCode(e.what())};
    }
}

std::optional<DeviceList> deviceListFromJson(const ordered_json &value)
{
    if (!value.is_array())
        return std::nullopt;
    return DeviceList(value.begin(), value.end());
}

ordered_json deviceListToJson(const DeviceList &list)
{
    ordered_json array = ordered_json::array();
    for (const DeviceEntry &entry : list)
        array.push_back(entry);
    return array;
}
