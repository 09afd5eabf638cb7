#pragma once

// The type code: byte 0 of a payload, what function an entry is. The
// payload's other bytes read according to it (model/payload.h).
//
// Any byte converts (typeCodeOf); the values without a function (8, 15, 18
// and above) match no name here and fall to a switch's `default`.
enum class TypeCode : int {
    Dht = 0,            // temperature and humidity sensor
    Contact = 1,        // contact (alarm) sensor
    Relay = 2,          // relay or digital output
    Rgb = 3,            // RGB LED strip
    Dimmer = 4,         // duty cycle output
    Remote = 5,         // IR and RF remote receiver
    Latching = 6,       // two outputs, two inputs and a stop input
    IrHub = 7,          // IR transmitter and receiver
    WifiLed = 9,        // Wi-Fi status and pairing LED
    PairingButton = 10, // starts pairing
    AnalogSensor = 11,  // voltage, percentage or NTC reading
    StopInput = 12,     // only in lists loaded from a file
    Fan = 13,           // three outputs and an analog control
    ThreeInputs = 14,   // only in lists loaded from a file
    SerialSensor = 16,  // a value the device reads over its serial line
    Ds18b20 = 17,       // DS18b20 temperature sensor bus
};

constexpr TypeCode typeCodeOf(int byte0)
{
    return static_cast<TypeCode>(byte0);
}

// The byte a payload holds for `code`.
constexpr int typeByte(TypeCode code)
{
    return static_cast<int>(code);
}
