#include "driver/cardfm/pid/pid_controller.h"

#include <gtest/gtest.h>

#include "platform/system/system.h"
#include "platform/system/system_testing.h"

namespace qvk::cardfm {
namespace {

class PidControllerTest : public testing::Test {
 protected:
  sys::TestClock clock_;
  double input_ = 0, output_ = 0, setpoint_ = 0;
};

TEST_F(PidControllerTest, GainsAreScaledByTheIntervalAndNegatedInReverse) {
  const PidController direct(&input_, &output_, &setpoint_, 2, 0.5, 1, PidController::kDirect);
  EXPECT_DOUBLE_EQ(direct.WorkingP(), 2);
  EXPECT_DOUBLE_EQ(direct.WorkingI(), 0.05);
  EXPECT_DOUBLE_EQ(direct.WorkingD(), 10);
  EXPECT_EQ(direct.GainP(), 2);
  EXPECT_EQ(direct.GainI(), 0.5);
  EXPECT_EQ(direct.GainD(), 1);
  EXPECT_EQ(direct.IsAutomatic(), 0);
  const PidController reverse(&input_, &output_, &setpoint_, 2, 0.5, 1, PidController::kReverse);
  EXPECT_DOUBLE_EQ(reverse.WorkingP(), -2);
  EXPECT_DOUBLE_EQ(reverse.WorkingI(), -0.05);
  EXPECT_DOUBLE_EQ(reverse.WorkingD(), -10);
  EXPECT_EQ(reverse.Direction(), PidController::kReverse);
}

TEST_F(PidControllerTest, ALongerIntervalRaisesKiAndLowersKd) {
  PidController pid(&input_, &output_, &setpoint_, 2, 0.5, 1, PidController::kDirect);
  pid.SetSampleInterval(200);
  EXPECT_DOUBLE_EQ(pid.WorkingI(), 0.1);
  EXPECT_DOUBLE_EQ(pid.WorkingD(), 5);
  pid.SetSampleInterval(0);
  pid.SetSampleInterval(-5);
  EXPECT_DOUBLE_EQ(pid.WorkingI(), 0.1);
}

TEST_F(PidControllerTest, NegativeGainsAndAnEmptyRangeChangeNothing) {
  PidController broken(&input_, &output_, &setpoint_, -1, 0.5, 1, PidController::kDirect);
  EXPECT_EQ(broken.WorkingP(), 0);
  EXPECT_EQ(broken.WorkingI(), 0);
  EXPECT_EQ(broken.WorkingD(), 0);
  PidController pid(&input_, &output_, &setpoint_, 2, 0.5, 1, PidController::kDirect);
  pid.SetGains(1, -1, 1);
  EXPECT_EQ(pid.GainP(), 2);
  pid.SetOutputRange(10, 10);
  output_ = 300;
  pid.SetAutomatic(PidController::kAutomatic);
  setpoint_ = input_ = 0;
  EXPECT_TRUE(pid.RunStep());
  EXPECT_EQ(output_, 255) << "the range is still 0..255";
}

TEST_F(PidControllerTest, ManualRunsNoStep) {
  PidController pid(&input_, &output_, &setpoint_, 2, 0.5, 1, PidController::kDirect);
  setpoint_ = 10;
  output_ = 42;
  EXPECT_FALSE(pid.RunStep());
  EXPECT_EQ(output_, 42);
}

TEST_F(PidControllerTest, FirstStepRunsAtOnceAndASecondWithinTheIntervalDoesNot) {
  PidController pid(&input_, &output_, &setpoint_, 2, 0.5, 1, PidController::kDirect);
  pid.SetAutomatic(PidController::kAutomatic);
  setpoint_ = 10;
  ASSERT_TRUE(pid.RunStep());
  // kp * 10 + ki * 10 - kd * 0.
  EXPECT_DOUBLE_EQ(output_, 20.5);
  clock_.Advance(99);
  output_ = 77;
  EXPECT_FALSE(pid.RunStep());
  EXPECT_EQ(output_, 77);
  clock_.Advance(1);
  input_ = 1;
  EXPECT_TRUE(pid.RunStep());
  // Integral 0.5 + 0.45; kp * 9 - kd * 1.
  EXPECT_DOUBLE_EQ(output_, 18 + 0.95 - 10);
}

TEST_F(PidControllerTest, TheIntegralAndTheOutputStopAtTheRange) {
  PidController pid(&input_, &output_, &setpoint_, 0, 100, 0, PidController::kDirect);
  pid.SetOutputRange(0, 50);
  pid.SetAutomatic(PidController::kAutomatic);
  setpoint_ = 100;
  ASSERT_TRUE(pid.RunStep());  // integral 10 * 100 = 1000, limited to 50
  EXPECT_EQ(output_, 50);
  setpoint_ = -1;
  clock_.Advance(100);
  ASSERT_TRUE(pid.RunStep());  // 50 - 10 = 40: the sum was held at 50
  EXPECT_DOUBLE_EQ(output_, 40);
}

TEST_F(PidControllerTest, OnMeasurementAConstantInputGivesNoProportionalTerm) {
  PidController pid(&input_, &output_, &setpoint_, 3, 0, 0, PidController::kOnMeasurement,
                    PidController::kDirect);
  input_ = 20;
  output_ = 100;
  pid.SetAutomatic(PidController::kAutomatic);
  setpoint_ = 200;
  ASSERT_TRUE(pid.RunStep());
  EXPECT_EQ(output_, 100) << "far from the setpoint, but the input did not change";
  input_ = 25;
  clock_.Advance(100);
  ASSERT_TRUE(pid.RunStep());
  EXPECT_EQ(output_, 100 - 3 * 5);
}

TEST_F(PidControllerTest, ManualToAutomaticTakesTheOutputWithoutAJump) {
  PidController pid(&input_, &output_, &setpoint_, 0, 1, 0, PidController::kDirect);
  input_ = 60;
  setpoint_ = 60;
  output_ = 123;
  pid.SetAutomatic(PidController::kAutomatic);
  EXPECT_EQ(pid.IsAutomatic(), 1);
  ASSERT_TRUE(pid.RunStep());
  EXPECT_EQ(output_, 123);
  pid.SetAutomatic(7);
  EXPECT_EQ(pid.IsAutomatic(), 0);
  clock_.Advance(1000);
  EXPECT_FALSE(pid.RunStep());
}

TEST_F(PidControllerTest, DirectionChangesNegateTheGainsOnlyInAutomatic) {
  PidController pid(&input_, &output_, &setpoint_, 2, 0.5, 1, PidController::kDirect);
  pid.SetDirection(PidController::kReverse);
  EXPECT_DOUBLE_EQ(pid.WorkingP(), 2);
  EXPECT_EQ(pid.Direction(), PidController::kReverse);
  pid.SetAutomatic(PidController::kAutomatic);
  pid.SetDirection(PidController::kDirect);
  EXPECT_DOUBLE_EQ(pid.WorkingP(), -2);
  pid.SetDirection(PidController::kDirect);
  EXPECT_DOUBLE_EQ(pid.WorkingP(), -2);
}

TEST_F(PidControllerTest, TheTickCountWrapIsHarmless) {
  sys::TestClock nearWrap(0xFFFFFFFFull - 20);
  PidController pid(&input_, &output_, &setpoint_, 1, 0, 0, PidController::kDirect);
  pid.SetAutomatic(PidController::kAutomatic);
  setpoint_ = 5;
  ASSERT_TRUE(pid.RunStep());
  nearWrap.Advance(50);  // past 2^32
  EXPECT_FALSE(pid.RunStep());
  nearWrap.Advance(50);
  EXPECT_TRUE(pid.RunStep());
}

}  // namespace
}  // namespace qvk::cardfm
