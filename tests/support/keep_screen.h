// The one fixture base that leaves a failing test's screen behind as a picture, named after the
// test (OutputDir("pictures")/Suite.Test.png), so the failure can be looked at.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/framebuffer.h"
#include "support/test_support.h"

namespace guess::testing {

template <typename Base = ::testing::Test>
class KeepsScreenOnFailure : public Base {
 protected:
  // The screen to keep; nullptr while there is none.
  virtual const Framebuffer* KeptScreen() const = 0;

  void TearDown() override {
    if (Base::HasFailure()) {
      if (const Framebuffer* screen = KeptScreen()) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        std::replace(name.begin(), name.end(), '/', '_');
        KeepPicture(*screen, name);
      }
    }
    Base::TearDown();
  }
};

}  // namespace guess::testing
