/*
 * Renders a list of USB devices as text for people or as JSON, marking those that match the chosen
 * ID. Both forms go through the devices in the order given and use IsChosen for the mark, so they
 * agree on what is chosen. The functions only build strings and leave opening devices and printing
 * to others.
 */
#include "tools/device_list.h"

#include <cstdio>

namespace korvinprobe {
namespace {

// The match is by ID alone, so two attached devices with the same ID are both marked. A choice
// whose text does not parse matches nothing.
bool IsChosen(const korvinusb::UsbDeviceEntry& device, const korvinusb::UsbIdChoice& id) {
    korvinusb::UsbId wanted;
    return id.source != korvinusb::UsbIdSource::kNone && korvinusb::ParseUsbId(id.text, &wanted) &&
           wanted == device.id;
}

}  // namespace

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", u);
            out += esc;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string DeviceLine(const korvinusb::UsbDeviceEntry& device, const korvinusb::UsbIdChoice& id) {
    char head[64];
    std::snprintf(head, sizeof head, "Bus %03d Device %03d: ID %s", device.bus, device.address,
                  korvinusb::FormatUsbId(device.id).c_str());
    std::string line = head;
    for (const std::string* text : {&device.manufacturer, &device.product}) {
        if (!text->empty()) line += " " + *text;
    }
    line += " (port " + device.port + ")";
    std::string marks;
    // The first word opens the bracket and later ones add a comma, as in " [chosen, no access]";
    // an empty marks means there is no bracket to close.
    const auto mark = [&marks](const char* word) {
        marks += marks.empty() ? " [" : ", ";
        marks += word;
    };
    if (device.instrument) mark("looks like the instrument");
    if (IsChosen(device, id)) mark("chosen");
    if (!device.accessible) mark("no access");
    if (!marks.empty()) line += marks + "]";
    return line;
}

std::string DeviceListText(const std::vector<korvinusb::UsbDeviceEntry>& devices,
                           const korvinusb::UsbIdChoice& id) {
    if (devices.empty()) return "No USB devices are attached (or none can be seen here).\n";
    std::string text;
    for (const korvinusb::UsbDeviceEntry& device : devices) text += DeviceLine(device, id) + "\n";
    return text;
}

std::string DeviceListJson(const std::vector<korvinusb::UsbDeviceEntry>& devices,
                           const korvinusb::UsbIdChoice& id) {
    korvinusb::UsbId wanted;
    // wanted holds a usable ID only when this is true. The top-level "chosen" gives that ID even
    // if no attached device has it, and null without a valid choice.
    const bool chosen =
        id.source != korvinusb::UsbIdSource::kNone && korvinusb::ParseUsbId(id.text, &wanted);
    std::string json = std::string("{\"chosen\":") +
                       (chosen ? JsonString(korvinusb::FormatUsbId(wanted)) : "null") +
                       ",\"devices\":[";
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const korvinusb::UsbDeviceEntry& d = devices[i];
        if (i > 0) json += ",";
        // Missing manufacturer and product names are written as null, not as empty strings, so a
        // reader can test for them directly.
        json += "{\"id\":" + JsonString(korvinusb::FormatUsbId(d.id)) + ",\"manufacturer\":" +
                (d.manufacturer.empty() ? "null" : JsonString(d.manufacturer)) +
                ",\"product\":" + (d.product.empty() ? "null" : JsonString(d.product)) +
                ",\"bus\":" + std::to_string(d.bus) + ",\"device\":" + std::to_string(d.address) +
                ",\"port\":" + JsonString(d.port) + ",\"path\":" + JsonString(d.path) +
                ",\"instrument\":" + (d.instrument ? "true" : "false") +
                ",\"chosen\":" + (IsChosen(d, id) ? "true" : "false") +
                ",\"access\":" + (d.accessible ? "true" : "false") + "}";
    }
    return json + "]}\n";
}

}  // namespace korvinprobe
