// KORVIN_SIMULATOR names a scenario file: the port loads it on first use.
// Run twice: with a good file, and with one that cannot be read, which
// leaves the instrument unplugged (KORVIN_SIM_TEST_EXPECT_ABSENT=1).
#include <gtest/gtest.h>

#include <cstdlib>

#include "sim/korvin_sim.h"

TEST(SimEnvironment, ScenarioFileLoadsOnFirstPortCall) {
    const KorvinDriverPort* port = korvin_sim_port();
    ASSERT_STREQ(port->name, "simulator");
    char path[256];
    const char* absent = std::getenv("KORVIN_SIM_TEST_EXPECT_ABSENT");
    if (absent && *absent == '1') {
        EXPECT_EQ(port->enumerate(0, path, sizeof path), KORVIN_ENUM_NO_MORE);
        EXPECT_EQ(port->open(korvin::sim::kDevicePath), KORVIN_INVALID_HANDLE);
        return;
    }
    ASSERT_EQ(port->enumerate(0, path, sizeof path), KORVIN_ENUM_OK);
    KorvinHandle h = port->open(path);
    ASSERT_NE(h, KORVIN_INVALID_HANDLE);
    unsigned char block[KORVIN_REQUEST_BLOCK_SIZE] = {0x02, 0, 0, REQ_GET_STATUS, 0, 0, 0, 0, 6, 0};
    unsigned char status[6] = {};
    uint32_t got = 0;
    ASSERT_EQ(port->request(h, IOCTL_CONTROL_TRANSFER, block, sizeof block, status, 6, &got), 1);
    ASSERT_EQ(got, 6u);
    EXPECT_EQ(status[1], 2);  // selected_memory
    EXPECT_EQ(status[3], 1);  // low_battery
    EXPECT_EQ(status[4], 1);  // one std_block
    EXPECT_EQ(status[5], 0);  // ave_memory = empty
    EXPECT_EQ(port->close(h), 1);
}
