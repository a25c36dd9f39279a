// Queries over the cached configuration descriptor set: a configuration
// descriptor followed by its interface and endpoint descriptors, as the
// driver returns it, zero-filled to KORVIN_DESCRIPTOR_SET_SIZE bytes.
//
// Every walk stays inside the 512 bytes: a position or field beyond the end
// counts as "not found" (a damaged set can never make the library read past
// its cache).
#pragma once

#include <cstdint>

#include "usblib/driver_port.h"

namespace korvinusb {

using DescriptorSet = uint8_t[KORVIN_DESCRIPTOR_SET_SIZE];

// The cache counts as valid when its first 32-bit word is not 0.
bool DescriptorSetValid(const DescriptorSet& set);

// Offset of interface descriptor n, or -1.  Every interface is taken to have
// the first interface's length and endpoint count, and the endpoints of one
// interface the length of the first endpoint after it.
int FindInterfaceDescriptor(const DescriptorSet& set, int n);

// The results of GetConfigurationDescriptor, GetInterfaceDescriptor and
// GetEndpointDescriptor over this set.
int ConfigurationQuery(const DescriptorSet& set, int kind);
int InterfaceQuery(const DescriptorSet& set, int interfaceNumber, int kind);
int EndpointQuery(const DescriptorSet& set, int interfaceNumber, int endpointNumber, int kind);

}  // namespace korvinusb
