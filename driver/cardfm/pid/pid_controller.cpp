#include "driver/cardfm/pid/pid_controller.h"

#include "platform/system/system.h"

namespace qvk::cardfm {

namespace {
constexpr double kDefaultOutputMinimum = 0.0, kDefaultOutputMaximum = 255.0;
constexpr double kMillisecondsPerSecond = 1000.0;
}  // namespace

PidController::PidController(double* input, double* output, double* setpoint, double p, double i,
                             double d, std::int32_t proportionalMode, std::int32_t direction)
    : input_(input), output_(output), setpoint_(setpoint) {
  SetOutputRange(kDefaultOutputMinimum, kDefaultOutputMaximum);
  sampleInterval_ = kDefaultSampleInterval;
  SetDirection(direction);
  SetGains(p, i, d, proportionalMode);
  // So that the first step after switching to automatic runs at once.
  lastTime_ = sys::GetTickCount() - sampleInterval_;
}

PidController::PidController(double* input, double* output, double* setpoint, double p, double i,
                             double d, std::int32_t direction)
    : PidController(input, output, setpoint, p, i, d, kOnError, direction) {}

double PidController::Limited(double value) const {
  if (value > outputMaximum_) return outputMaximum_;
  if (value < outputMinimum_) return outputMinimum_;
  return value;
}

bool PidController::RunStep() {
  if (!automatic_) return false;
  const std::uint32_t now = sys::GetTickCount();
  if (now - lastTime_ < sampleInterval_)
    return false;  // unsigned: the tick count's wrap is harmless
  const double input = *input_;
  const double error = *setpoint_ - input;
  const double change = input - lastInput_;
  integralSum_ += ki_ * error;
  if (!proportionalOnError_) integralSum_ -= kp_ * change;
  integralSum_ = Limited(integralSum_);
  const double proportional = proportionalOnError_ ? kp_ * error : 0.0;
  *output_ = Limited(proportional + integralSum_ - kd_ * change);
  lastInput_ = input;
  lastTime_ = now;
  return true;
}

void PidController::ResetForAutomatic() {
  integralSum_ = Limited(*output_);
  lastInput_ = *input_;
}

void PidController::SetAutomatic(std::int32_t mode) {
  const bool automatic = mode == kAutomatic;
  if (automatic && !automatic_) ResetForAutomatic();
  automatic_ = automatic;
}

void PidController::SetOutputRange(double minimum, double maximum) {
  if (minimum >= maximum) return;
  outputMinimum_ = minimum;
  outputMaximum_ = maximum;
  if (automatic_) {
    *output_ = Limited(*output_);
    integralSum_ = Limited(integralSum_);
  }
}

void PidController::SetGains(double p, double i, double d, std::int32_t proportionalMode) {
  if (p < 0 || i < 0 || d < 0) return;
  proportionalMode_ = proportionalMode;
  proportionalOnError_ = proportionalMode == kOnError;
  givenP_ = p;
  givenI_ = i;
  givenD_ = d;
  const double seconds = sampleInterval_ / kMillisecondsPerSecond;
  kp_ = p;
  ki_ = i * seconds;
  kd_ = d / seconds;
  if (direction_ == kReverse) {
    kp_ = -kp_;
    ki_ = -ki_;
    kd_ = -kd_;
  }
}

void PidController::SetGains(double p, double i, double d) { SetGains(p, i, d, proportionalMode_); }

void PidController::SetDirection(std::int32_t direction) {
  if (automatic_ && direction != direction_) {
    kp_ = -kp_;
    ki_ = -ki_;
    kd_ = -kd_;
  }
  direction_ = direction;
}

void PidController::SetSampleInterval(std::int32_t milliseconds) {
  if (milliseconds <= 0) return;
  const double ratio = static_cast<double>(milliseconds) / static_cast<double>(sampleInterval_);
  ki_ *= ratio;
  kd_ /= ratio;
  sampleInterval_ = static_cast<std::uint32_t>(milliseconds);
}

}  // namespace qvk::cardfm
