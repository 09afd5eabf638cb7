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

std::optional<ordered_json> parseJson(QByteArrayView utf8, QString *error)
{
    try {
        return ordered_json::parse(utf8.begin(), utf8.end());
    } catch (const ordered_json::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return std::nullopt;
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
