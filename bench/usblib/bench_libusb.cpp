// Time per control transfer and per 4-byte pipe read through the twelve
// exports on the libusb backend, against the emulated instrument (umockdev).
// Restarts itself with the umockdev preload when it is not in place.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/usblib/usb_emulator.h"
#include "usblib/backend_libusb.h"
#include "usblib/korvinusb.h"
#include "usblib/korvinusb_internal.h"

namespace {

// Times the library's calls while the emulator plays the instrument. Each benchmark resets the
// emulator, opens the device or a pipe, aborting if that fails, and has replies prepared in the
// emulator where it reads. This works only after main has ensured the preload, brought up the
// emulator and installed the libusb port.
void OpenInstrument() {
    UsbEmulator::Instance().Reset();
    if (OpenDevice() == 0) std::abort();
}

void BM_ControlTransferIn(benchmark::State& state) {
    OpenInstrument();
    // 0xC0 is the USB request type for a vendor request from device to host, matching the
    // direction 0 and type 2 passed below.
    UsbEmulator::Instance().SetReply(0xC0, 16, {0, 1, 0, 0, 3, 4});
    unsigned char status[6];
    for (auto _ : state) {
        if (ControlTransfer(0, 2, 0, 0, 16, 0, 0, 6, status) != 6) state.SkipWithError("failed");
        benchmark::DoNotOptimize(status);
    }
    CloseDevice();
}
BENCHMARK(BM_ControlTransferIn);

void BM_ControlTransferOut(benchmark::State& state) {
    OpenInstrument();
    unsigned char hold[4] = {0, 0, 3, 0xE8};
    for (auto _ : state) {
        if (ControlTransfer(1, 2, 0, 0, 36, 0, 0, 4, hold) != 4) state.SkipWithError("failed");
        // The pause keeps the reset out of the measured time. The device is not reopened, so the
        // loop relies on it staying usable across Reset.
        state.PauseTiming();
        UsbEmulator::Instance().Reset();  // keeps the request log small
        state.ResumeTiming();
    }
    CloseDevice();
}
BENCHMARK(BM_ControlTransferOut);

void BM_ReadPipe4(benchmark::State& state) {
    UsbEmulator::Instance().Reset();
    if (OpenPipe(0) == 0) std::abort();
    unsigned char sample[4];
    for (auto _ : state) {
        // Every read consumes a packet queued just before it on IN endpoint 1; the queueing is
        // part of the measured time.
        UsbEmulator::Instance().QueueIn(0x81, {0x41, 0x20, 0x00, 0x00});
        if (ReadPipe(4, sample) != 4) state.SkipWithError("failed");
        benchmark::DoNotOptimize(sample);
    }
    ClosePipe();
}
BENCHMARK(BM_ReadPipe4);

}  // namespace

int main(int argc, char** argv) {
    const char* preload = std::getenv("LD_PRELOAD");
    // The loader reads LD_PRELOAD only at program start, hence the restart. The second run finds
    // the name in the variable and goes on, so it cannot loop.
    if (preload == nullptr || std::strstr(preload, "libumockdev-preload") == nullptr) {
        std::string value = "libumockdev-preload.so.0";
        if (preload != nullptr && preload[0] != '\0') value = std::string(preload) + ":" + value;
        setenv("LD_PRELOAD", value.c_str(), 1);
        execv("/proc/self/exe", argv);
        // Reached only if execv fails.
        return 127;
    }
    setenv("KORVIN_USB_ID", "1234:5678", 1);
    UsbEmulator::Instance();
    korvinusb::InstallPort(korvin_libusb_port());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
