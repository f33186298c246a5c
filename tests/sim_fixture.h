// SPDX-License-Identifier: GPL-3.0-or-later
// A virtual instrument published as a COM name in a private ports directory,
// and a port object from the library's exports.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "linkwire.h"
#include "virtual_instrument.h"

class SimFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lw-ports-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    portsDir = pattern;
    setenv("LINKWIRE_PORTS_DIR", portsDir.c_str(), 1);
    std::string error;
    ASSERT_TRUE(sim.Start(&error)) << error;
    ASSERT_TRUE(sim.Publish(portsDir, "COM5", &error)) << error;
    ASSERT_NE(h, nullptr);
    EX_SetTimeout(h, 300);
  }
  void TearDown() override {
    EX_CloseCOM(h);
    EX_FreeCOM(&h);
    sim.Stop();
    std::error_code ec;
    std::filesystem::remove_all(portsDir, ec);
    unsetenv("LINKWIRE_PORTS_DIR");
  }

  // One exchange through EX_Exchange; the data buffer as the caller sees it.
  int32_t Exchange(uint8_t command, const std::string& in, std::string& out, uint8_t address = 1) {
    std::vector<char> buffer(LW_TEXT_BUFFER_SIZE, '\0');
    std::strcpy(buffer.data(), in.c_str());
    char* p = buffer.data();
    const int32_t r = EX_Exchange(h, 0, address, command, &p);
    out = buffer.data();
    return r;
  }

  void Link(const std::string& name, const std::string& target) {
    std::filesystem::create_symlink(target, portsDir + "/" + name);
  }

  std::string portsDir;
  vks4250::VirtualInstrument sim;
  LW_HANDLE h = EX_CreateCOM();
};
