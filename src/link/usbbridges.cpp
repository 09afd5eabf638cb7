#include "link/usbbridges.h"

namespace {

// CP210x, CH34x and FTDI bridges sit on most ESP8266 and ESP32 boards;
// ESP32-C3 and ESP32-S3 boards often use the chip's own USB serial port;
// PL2303 cables are common for bare ESP-01 modules.
constexpr UsbBridge Bridges[] = {
    {0x10c4, 0xea60, "CP210x USB to UART", "CP210x", "cp210x"},
    {0x10c4, 0xea70, "CP2105 dual USB to UART", "CP210x", "cp210x"},
    {0x10c4, 0xea71, "CP2108 quad USB to UART", "CP210x", "cp210x"},
    {0x1a86, 0x7523, "CH340 USB to serial", "CH340", "ch341"},
    {0x1a86, 0x7522, "CH340 USB to serial", "CH340", "ch341"},
    {0x1a86, 0x5523, "CH341 USB to serial", "CH340", "ch341"},
    {0x1a86, 0x55d4, "CH9102 USB to serial", "CH9102", "cdc_acm"},
    {0x1a86, 0x55d3, "CH343 USB to serial", "CH9102", "cdc_acm"},
    {0x0403, 0x6001, "FTDI FT232R USB UART", "FTDI", "ftdi_sio"},
    {0x0403, 0x6015, "FTDI FT231X USB UART", "FTDI", "ftdi_sio"},
    {0x0403, 0x6010, "FTDI FT2232 USB UART", "FTDI", "ftdi_sio"},
    {0x0403, 0x6014, "FTDI FT232H USB UART", "FTDI", "ftdi_sio"},
    {0x303a, 0x1001, "ESP32-S3/C3 built-in USB serial", "ESP32 built-in USB", "cdc_acm"},
    {0x067b, 0x2303, "PL2303 USB to serial", "PL2303", "pl2303"},
};

} // namespace

std::span<const UsbBridge> usbBridges()
{
    return Bridges;
}

const UsbBridge *findUsbBridge(quint16 vendorId, quint16 productId)
{
    for (const UsbBridge &bridge : Bridges) {
        if (bridge.vendorId == vendorId && bridge.productId == productId)
            return &bridge;
    }
    return nullptr;
}

QString usbIdText(quint16 vendorId, quint16 productId)
{
    return QStringLiteral("%1:%2").arg(vendorId, 4, 16, QLatin1Char('0')).arg(productId, 4, 16, QLatin1Char('0'));
}
