// A joystick or game pad the test feeds: event records of the kernel's
// input_event layout written into a pipe whose read end stands in for the
// device's event file (ZPlatform::SetTestGameDevices takes Entry()).
#pragma once

#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <utility>

#include "linux/platform/pf_game_device.h"

namespace ZorvikTest {

class FakeGameDevice {
 public:
  explicit FakeGameDevice(ZPlatform::GameDeviceDescription description) : m_description(std::move(description)) {
    EXPECT_EQ(pipe2(m_fds, O_NONBLOCK | O_CLOEXEC), 0);
  }
  ~FakeGameDevice() {
    close(m_fds[0]);
    close(m_fds[1]);
  }
  FakeGameDevice(const FakeGameDevice&) = delete;
  FakeGameDevice& operator=(const FakeGameDevice&) = delete;

  // One event and the report that ends its frame.
  void Send(uint16_t type, uint16_t code, int32_t value) {
    input_event events[2] = {};
    events[0].type = type;
    events[0].code = code;
    events[0].value = value;
    events[1].type = EV_SYN;
    events[1].code = SYN_REPORT;
    ASSERT_EQ(write(m_fds[1], events, sizeof events), static_cast<ssize_t>(sizeof events));
  }
  std::pair<int, ZPlatform::GameDeviceDescription> Entry() const { return {m_fds[0], m_description}; }

 private:
  int m_fds[2] = {-1, -1};
  ZPlatform::GameDeviceDescription m_description;
};

}  // namespace ZorvikTest
